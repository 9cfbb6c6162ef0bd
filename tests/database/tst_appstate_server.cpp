#include "database/AppState.h"
#include "database/ConnectionManager.h"
#include "database/MemorySecretStore.h"
#include "database/PostgreSQLAdapter.h"

#include "ServerSessionProbe.h"
#include "TestServer.h"
#include "TestSettings.h"

#include <QCoroTask>
#include <QTest>

namespace {

// How long a server process may take to go once its session closed, on a
// busy machine.
constexpr int serverEventMs = 30000;

DatabaseAdapterPtr makePostgreSQLAdapter(const ConnectionConfig &config)
{
    return std::make_shared<PostgreSQLAdapter>(config);
}

// Client sessions open on a database, as the server counts them.
int sessionsOn(const QString &database)
{
    const QStringList rows = TestServer::query(
        QStringLiteral("postgres"),
        QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' "
                       "AND pid <> pg_backend_pid() AND datname = '%1'")
            .arg(database));
    return rows.value(0).toInt();
}

} // namespace

// The connection workflow end to end on the test cluster: connect, list,
// open a database, reload its schema, switch, fail, disconnect, restore.
class TestAppStateServer : public QObject {
    Q_OBJECT

private:
    TestSettings m_settings;

private slots:
    void workflow()
    {
        TARNEL_REQUIRE_SERVER();
        const QString first = TestServer::createDatabase(QStringLiteral("appstate_first"));
        const QString second = TestServer::createDatabase(QStringLiteral("appstate_second"));
        TestServer::exec(first, QStringLiteral("CREATE TABLE orders (id serial PRIMARY KEY, note text)"));
        TestServer::exec(second, QStringLiteral("CREATE TABLE customers (id integer PRIMARY KEY)"));

        auto secrets = std::make_shared<MemorySecretStore>();
        AppState state(secrets, makePostgreSQLAdapter);
        const ConnectionConfig config = TestServer::config(QStringLiteral("postgres"));
        state.connectionManager()->addConnection(config);

        // Connect with the picker: the listing arrives, nothing is opened yet.
        QVERIFY(QCoro::waitFor(state.connect(config, TestServer::password(), true)));
        QVERIFY2(!state.connectionError(), qPrintable(state.connectionError().value_or(QString())));
        QVERIFY(state.showDatabasePicker());
        QVERIFY(state.availableDatabases().contains(first));
        QVERIFY(state.availableDatabases().contains(second));
        QVERIFY(!state.selectedDatabase());
        QCOMPARE(state.connectionManager()->password(config.id), TestServer::password());
        const DatabaseAdapterPtr onDefault = state.activeAdapter();
        QVERIFY(onDefault && onDefault->isConnected());

        // Open the first database.
        QCoro::waitFor(state.selectDatabase(first));
        QVERIFY2(!state.connectionError(), qPrintable(state.connectionError().value_or(QString())));
        QVERIFY(!onDefault->isConnected());
        QCOMPARE(tableNames(state.currentSchema()), QStringList{QStringLiteral("orders")});
        QCOMPARE(state.currentSchema()->databaseName, first);
        const DatabaseAdapterPtr onFirst = state.activeAdapter();
        const RowList current = QCoro::waitFor(onFirst->execute(QStringLiteral("SELECT current_database()")));
        QCOMPARE(current.value(0).value(0), first);
        QCOMPARE(state.connectionManager()->lastSelectedDatabase().value(config.id), first);
        QCOMPARE(state.connectionManager()->lastActiveConnectionId(), config.id);

        // A table created elsewhere shows after a reload.
        TestServer::exec(first, QStringLiteral("CREATE TABLE invoices (id integer PRIMARY KEY)"));
        QCoro::waitFor(state.loadSchema());
        QCOMPARE(tableNames(state.currentSchema()), (QStringList{QStringLiteral("invoices"), QStringLiteral("orders")}));

        // Switch: the first database's session ends.
        QCoro::waitFor(state.selectDatabase(second));
        QVERIFY2(!state.connectionError(), qPrintable(state.connectionError().value_or(QString())));
        QCOMPARE(tableNames(state.currentSchema()), QStringList{QStringLiteral("customers")});
        QVERIFY(!onFirst->isConnected());
        QTRY_COMPARE_WITH_TIMEOUT(sessionsOn(first), 0, serverEventMs);
        QCOMPARE(sessionsOn(second), 1);

        // A wrong password leaves the live connection as it was.
        const ConnectionConfig other = TestServer::config(QStringLiteral("postgres"));
        QVERIFY(!QCoro::waitFor(state.connect(other, QStringLiteral("wrong password"), false)));
        QCOMPARE(state.connectionError(), QStringLiteral("Authentication failed. Check your username and password."));
        QCOMPARE(state.connectionManager()->password(other.id), QStringLiteral("wrong password"));
        QCOMPARE(state.activeConfig(), config);
        QCOMPARE(state.selectedDatabase(), second);
        QVERIFY(state.activeAdapter()->isConnected());
        state.setConnectionError(std::nullopt);

        // A database that is gone: the switch fails and leaves no adapter.
        QCoro::waitFor(state.selectDatabase(QStringLiteral("appstate_no_such_database")));
        QCOMPARE(state.connectionError(), QStringLiteral("Connection failed: Database does not exist."));
        QCOMPARE(state.selectedDatabase(), QStringLiteral("appstate_no_such_database"));
        QCOMPARE(state.connectionManager()->lastSelectedDatabase().value(config.id), second);
        QVERIFY(!state.activeAdapter());
        QVERIFY(!state.currentSchema());
        QTRY_COMPARE_WITH_TIMEOUT(sessionsOn(second), 0, serverEventMs);

        QCoro::waitFor(state.selectDatabase(second));
        QVERIFY(!state.connectionError());

        // Disconnect closes the session and keeps what the next launch needs.
        state.setDetailMode(AppState::DetailMode::tableList);
        QCoro::waitFor(state.disconnect());
        QVERIFY(!state.activeAdapter());
        QVERIFY(!state.selectedDatabase());
        QCOMPARE(state.detailMode(), AppState::DetailMode::tableList);
        QTRY_COMPARE_WITH_TIMEOUT(sessionsOn(second), 0, serverEventMs);

        // The next launch restores the connection and its last database.
        AppState next(secrets, makePostgreSQLAdapter);
        QCoro::waitFor(next.connectionManager()->loadPasswords());
        QCoro::waitFor(next.restoreLastConnection());
        QVERIFY2(!next.connectionError(), qPrintable(next.connectionError().value_or(QString())));
        QCOMPARE(next.activeConfig(), config);
        QCOMPARE(next.selectedDatabase(), second);
        QCOMPARE(tableNames(next.currentSchema()), QStringList{QStringLiteral("customers")});
        QCoro::waitFor(next.disconnect());
        QTRY_COMPARE_WITH_TIMEOUT(sessionsOn(second), 0, serverEventMs);
    }
};

QTEST_GUILESS_MAIN(TestAppStateServer)
#include "tst_appstate_server.moc"
