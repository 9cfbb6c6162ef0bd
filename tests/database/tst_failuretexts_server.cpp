// The texts of failed statements as the user reads them, on the real
// server: a connection the server ended, and errors the server reports for a
// new row and for an edited one.
#include "FailureText.h"
#include "TaskWait.h"
#include "TestServer.h"
#include "database/PostgreSQLAdapter.h"

#include <QTest>

class TestFailureTextsServer : public QObject {
    Q_OBJECT

    QString m_database;
    std::shared_ptr<PostgreSQLAdapter> m_adapter;
    QList<ColumnSchema> m_columns;

    static QString single(const RowList &rows) { return rows.value(0).value(0).value_or(QString()); }

    // The adapter's server process ended from another session, as an
    // administrator or a restart does.
    void endSession()
    {
        const QString pid = single(TaskWait::wait(m_adapter->execute(QStringLiteral("SELECT pg_backend_pid()::text"))));
        TestServer::exec(QStringLiteral("postgres"), QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
        // Gone once the server no longer lists it.
        QTRY_VERIFY_WITH_TIMEOUT(TestServer::query(QStringLiteral("postgres"),
                                                   QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = %1").arg(pid))
                                     .isEmpty(),
                                 60000);
    }

    QCoro::Task<void> run(QString operation)
    {
        const QString table = QStringLiteral("t");
        const QList<ColumnSchema> columns = m_columns;
        const RowValues first{QStringLiteral("1"), QStringLiteral("2020-01-01")};
        const RowValues edited{QStringLiteral("1"), QStringLiteral("2021-01-01")};
        const RowValues added{QStringLiteral("3"), QStringLiteral("2020-01-03")};
        const QStringList names{QStringLiteral("id"), QStringLiteral("d")};
        const QStringList key{QStringLiteral("id")};
        if (operation == "statement")
            co_await m_adapter->execute(QStringLiteral("SELECT 1"));
        else if (operation == "page")
            co_await m_adapter->fetchRows(table, names, 10, 0, std::nullopt, std::nullopt, true, key);
        else if (operation == "update")
            co_await m_adapter->updateRow(table, columns, first, edited);
        else if (operation == "insert")
            co_await m_adapter->insertRow(table, columns, added);
        else if (operation == "delete")
            co_await m_adapter->deleteRow(table, columns, first);
    }

private slots:
    void initTestCase()
    {
        TARNEL_REQUIRE_SERVER();
        m_database = TestServer::createDatabase(QStringLiteral("failtexts"));
        TestServer::exec(m_database, QStringLiteral("CREATE TABLE t (id integer PRIMARY KEY, d date UNIQUE);"
                                                    "INSERT INTO t VALUES (1, '2020-01-01'), (2, '2020-01-02');"));
        m_adapter = std::make_shared<PostgreSQLAdapter>(TestServer::config(m_database));
        TaskWait::wait(m_adapter->connect(TestServer::password()));
        const DatabaseSchema schema = TaskWait::wait(m_adapter->fetchSchema(m_database));
        for (const TableSchema &table : schema.tables) {
            if (table.name == QLatin1String("t"))
                m_columns = table.columns;
        }
        QCOMPARE(m_columns.size(), 2);
    }

    // The first failure after the server ended the session reads as the
    // app's own text on every path, never libpq's indented lines.
    void endedSession_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char *operation : {"statement", "page", "update", "insert", "delete"})
            QTest::newRow(operation) << QString::fromLatin1(operation);
    }

    void endedSession()
    {
        QFETCH(QString, operation);
        endSession();
        QCOMPARE(failureText(run(operation)), QStringLiteral("Connection failed: The connection to the server was lost."));
        // The next statement opens the connection again.
        QCOMPARE(single(TaskWait::wait(m_adapter->execute(QStringLiteral("SELECT 'back'")))), QStringLiteral("back"));
    }

    // What the server reports: a new row's key violation in the app's words;
    // an edited row's errors as the server words them.
    void serverErrors_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("text");
        QTest::newRow("duplicate key on insert")
            << "insert" << QStringList{"1", "2020-02-02"}
            << "Query failed: Unique constraint violation — Key (id)=(1) already exists.";
        QTest::newRow("duplicate key on update")
            << "update" << QStringList{"2", "2020-01-01"}
            << "duplicate key value violates unique constraint \"t_d_key\"\nKey (d)=(2020-01-01) already exists.";
        QTest::newRow("bad date on update") << "update" << QStringList{"2", "not a date"}
                                            << "invalid input syntax for type date: \"not a date\"";
    }

    void serverErrors()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, values);
        QFETCH(QString, text);
        RowValues row;
        for (const QString &value : values)
            row.append(value);
        const RowValues second{QStringLiteral("2"), QStringLiteral("2020-01-02")};
        if (operation == "insert")
            QCOMPARE(failureText(m_adapter->insertRow(QStringLiteral("t"), m_columns, row)), text);
        else
            QCOMPARE(failureText(m_adapter->updateRow(QStringLiteral("t"), m_columns, second, row)), text);
    }
};

QTEST_GUILESS_MAIN(TestFailureTextsServer)
#include "tst_failuretexts_server.moc"
