/*
 * Exercises AppState's connect, database switch, schema reload, restore and disconnect workflows
 * against fake adapters made by FakeAdapterFactory. Each test checks the observable fields, the
 * order of their change signals, what the ConnectionManager keeps, and how often each adapter was
 * closed. init builds a fresh AppState for every test on reset settings and an in-memory secret
 * store. A configure hook gives adapters the database list in m_serverDatabases and a schema named
 * after their config's database. Tests that hold and release fake operations drive overlapping
 * workflows to check that the latest operation decides the views and that late results of replaced
 * adapters are dropped.
 */
#include "database/AppState.h"
#include "database/ConnectionManager.h"
#include "database/DatabaseError.h"
#include "database/MemorySecretStore.h"
#include "database/UnsavedWork.h"

#include "FakeAdapterFactory.h"
#include "TestSettings.h"

#include <QCoroTask>
#include <QTest>

using Op = FakeAdapter::Op;

namespace {

// Each call draws a new random id, so two configs built with the same name are still distinct
// saved connections.
ConnectionConfig savedConnection(const QString &name)
{
    return ConnectionConfig{QUuid::createUuid(), name, QStringLiteral("db.example"), 5432,
                            QStringLiteral("alice"), QStringLiteral("postgres"), ConnectionConfig::SSLMode::prefer};
}

// The single table is named after the database, so schemas of different databases compare unequal
// and a test can tell which database a schema was read from; schemaOf("sales") holds one table
// "table_in_sales".
DatabaseSchema schemaOf(const QString &database)
{
    return DatabaseSchema{database, {TableSchema{QStringLiteral("table_in_") + database, {}}}};
}

// The observable fields' change signals in the order they fire.
class SignalLog {
public:
    // Connections are made here, so only signals emitted after the log is built are recorded;
    // tests create it after their setup so that it captures just the action under test.
    explicit SignalLog(AppState *state)
    {
        watch(state, &AppState::activeAdapterChanged, "activeAdapter");
        watch(state, &AppState::activeConfigChanged, "activeConfig");
        watch(state, &AppState::availableDatabasesChanged, "availableDatabases");
        watch(state, &AppState::selectedDatabaseChanged, "selectedDatabase");
        watch(state, &AppState::currentSchemaChanged, "currentSchema");
        watch(state, &AppState::detailModeChanged, "detailMode");
        watch(state, &AppState::isConnectingChanged, "isConnecting");
        watch(state, &AppState::connectingConfigIdChanged, "connectingConfigId");
        watch(state, &AppState::connectionErrorChanged, "connectionError");
        watch(state, &AppState::isLoadingSchemaChanged, "isLoadingSchema");
        watch(state, &AppState::showDatabasePickerChanged, "showDatabasePicker");
    }

    // Appended in emission order; a signal that fires twice appears twice, which the expected
    // lists rely on.
    QStringList names;

private:
    // The state is used as the context object of the connection, and every watched signal takes no
    // arguments, matching the void() member pointer.
    void watch(AppState *state, void (AppState::*signal)(), const char *name)
    {
        const QString text = QString::fromLatin1(name);
        QObject::connect(state, signal, state, [this, text] { names.append(text); });
    }
};

} // namespace

// Each test starts from the state init builds and ends in cleanup; QTest runs the data functions
// to fill the rows of the matching test.
class TestAppState : public QObject {
    Q_OBJECT

private:
    // Reset in init so that preferences written by one test do not leak into the next.
    TestSettings m_settings;
    // Shared with every AppState built here, so a state from nextLaunch reads the passwords the
    // first state stored.
    std::shared_ptr<MemorySecretStore> m_secrets;
    // Its created list holds every adapter made, in creation order, across all AppStates using its
    // function.
    std::unique_ptr<FakeAdapterFactory> m_factory;
    // Destroyed in cleanup before the factory whose function it was given.
    std::unique_ptr<AppState> m_state;
    // What every adapter that is not prepared by a test lists.
    QStringList m_serverDatabases;

    // The ConnectionManager held by the state; tests seed and inspect saved connections, passwords
    // and remembered databases through it.
    ConnectionManager *store() const { return m_state->connectionManager(); }
    // The cast holds because every adapter comes from FakeAdapterFactory; it yields null when
    // there is no active adapter.
    std::shared_ptr<FakeAdapter> liveAdapter() const
    {
        return std::static_pointer_cast<FakeAdapter>(m_state->activeAdapter());
    }

    // A new AppState on the same preferences and secrets, as at the next
    // launch: no password is read before the restore asks for one.
    std::unique_ptr<AppState> nextLaunch()
    {
        // Reuses the same factory function, so adapters made by the new state also land in
        // m_factory->created.
        return std::make_unique<AppState>(m_secrets, m_factory->function());
    }

    // Saves `config`, connects to it and opens `database`, which the server
    // lists first.
    void makeLive(const ConnectionConfig &config, const QString &database)
    {
        // The connection must be saved first so that the store can remember its password and
        // databases.
        store()->addConnection(config);
        // The default-database adapter lists `database` first, and with no remembered database
        // connect opens the first listed, as the connect rows show.
        m_serverDatabases = {database, QStringLiteral("other")};
        // The password "secret" is stored by connect; switchDatabase later expects the new adapter
        // to reuse it.
        QVERIFY(QCoro::waitFor(m_state->connect(config, QStringLiteral("secret"), false)));
        QCOMPARE(m_state->selectedDatabase(), database);
        QVERIFY(m_state->currentSchema().has_value());
    }

    // Every adapter that connected is closed exactly once unless it is the
    // live one.
    void verifyOnlyLiveAdapterOpen()
    {
        // Liveness is decided by pointer identity with the active adapter, so a replaced adapter
        // must be disconnected and closed at most once.
        for (const auto &adapter : std::as_const(m_factory->created)) {
            const bool live = adapter == m_state->activeAdapter();
            QCOMPARE(adapter->connected, live);
            QVERIFY2(adapter->disconnectCount <= 1, "an adapter was closed twice");
        }
    }

    // Drops connect's bool result so that the task has the same type as disconnect() in
    // stalledCloseHoldsUpNothing; the config is taken by value so the coroutine owns it while
    // suspended.
    QCoro::Task<void> connectAndForget(ConnectionConfig config)
    {
        co_await m_state->connect(std::move(config), std::nullopt, false);
    }

    // The live adapter is opened on the database the views show.
    void verifyConsistent()
    {
        // Each check runs only when both sides exist; with no selected database the schema's name
        // is compared with an empty string.
        if (m_state->activeAdapter() && m_state->selectedDatabase())
            QCOMPARE(m_state->activeAdapter()->config().database, *m_state->selectedDatabase());
        if (m_state->currentSchema())
            QCOMPARE(m_state->currentSchema()->databaseName, m_state->selectedDatabase().value_or(QString()));
    }

    // Writes the answer before setting done, so a test that sees done true also sees the final
    // proceed value.
    static QCoro::Task<void> recordAnswer(UnsavedWork *work, bool *done, bool *proceed)
    {
        *proceed = co_await work->resolve();
        *done = true;
    }

private slots:
    // A view that goes while its question is open can no longer answer it:
    // the action waiting for the answer ends, as if the user had kept the
    // work, instead of waiting for ever.
    void questionEndsWithItsHolder()
    {
        // UnsavedWork whose question is never answered by the view: the asking callback ignores
        // both answer callbacks, so only the holder's destruction can end resolve.
        UnsavedWork work;
        auto *holder = new QObject;
        // The second callback returning true keeps the work unsaved, so resolve has to ask the
        // question.
        work.setHolder(holder, [] { return true; }, [](std::function<void()>, std::function<void()>) {});
        bool done = false;
        bool proceed = true;
        // The task suspends inside resolve, so done is still false when it returns.
        auto task = recordAnswer(&work, &done, &proceed);
        QVERIFY(!done);
        delete holder;
        // Processes events for up to a second until the deleted holder has ended the question.
        QTRY_VERIFY_WITH_TIMEOUT(done, 1000);
        // proceed started true, so false here can only come from resolve's answer.
        QVERIFY(!proceed);
    }

    void init()
    {
        m_settings.reset();
        m_secrets = std::make_shared<MemorySecretStore>();
        m_factory = std::make_unique<FakeAdapterFactory>();
        m_serverDatabases = {QStringLiteral("a"), QStringLiteral("b")};
        // Runs for adapters as they are set up and reads m_serverDatabases at that moment, so a
        // test changes the listing simply by assigning that field before connecting.
        m_factory->configure = [this](FakeAdapter &adapter) {
            adapter.databases = m_serverDatabases;
            // The schema follows the database the adapter was opened on; an adapter on "sales"
            // serves schemaOf("sales").
            adapter.schema = schemaOf(adapter.config().database);
        };
        m_state = std::make_unique<AppState>(m_secrets, m_factory->function());
    }

    void cleanup()
    {
        // The state is destroyed while the factory it was given is still alive.
        m_state.reset();
        m_factory.reset();
    }

    void initialState()
    {
        QVERIFY(!m_state->activeAdapter());
        QVERIFY(!m_state->activeConfig());
        QVERIFY(m_state->availableDatabases().isEmpty());
        QVERIFY(!m_state->selectedDatabase());
        QVERIFY(!m_state->currentSchema());
        QCOMPARE(m_state->detailMode(), AppState::DetailMode::diagram);
        QVERIFY(!m_state->isConnecting());
        QVERIFY(!m_state->connectingConfigId());
        QVERIFY(!m_state->connectionError());
        QVERIFY(!m_state->isLoadingSchema());
        QVERIFY(!m_state->showDatabasePicker());
        // The key under which saved connections are kept is pinned, so a change to it shows here.
        QCOMPARE(store()->userDefaultsKey(), QStringLiteral("tarnel_saved_connections"));
        QVERIFY(m_factory->created.isEmpty());
    }

    void connect_data()
    {
        // typedPassword is what the user typed, storedPassword what the store holds before
        // connecting, lastSelected the remembered database; the other columns are the expected
        // outcome.
        QTest::addColumn<std::optional<QString>>("typedPassword");
        QTest::addColumn<std::optional<QString>>("storedPassword");
        QTest::addColumn<std::optional<QString>>("lastSelected");
        QTest::addColumn<QStringList>("databases");
        QTest::addColumn<bool>("showPicker");
        QTest::addColumn<QString>("usedPassword");
        QTest::addColumn<std::optional<QString>>("storedAfter");
        QTest::addColumn<std::optional<QString>>("opened");

        // An empty optional marks a value that is absent, as opposed to an empty string.
        const std::optional<QString> none;
        const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        // A typed password replaces the stored "old" one: the default-database adapter receives
        // "typed" and the store keeps it.
        QTest::newRow("typed password is stored and used") << std::optional<QString>(QStringLiteral("typed"))
                                                           << std::optional<QString>(QStringLiteral("old")) << none
                                                           << abc << false << QStringLiteral("typed")
                                                           << std::optional<QString>(QStringLiteral("typed"))
                                                           << std::optional<QString>(QStringLiteral("a"));
        // An empty typed password counts as none typed, so the stored one is used and kept.
        QTest::newRow("empty typed password uses the stored one")
            << std::optional<QString>(QString()) << std::optional<QString>(QStringLiteral("stored")) << none << abc
            << false << QStringLiteral("stored") << std::optional<QString>(QStringLiteral("stored"))
            << std::optional<QString>(QStringLiteral("a"));
        // Connects with an empty password and the store still holds none afterwards.
        QTest::newRow("no password anywhere connects without one and stores nothing")
            << none << none << none << abc << false << QString() << none
            << std::optional<QString>(QStringLiteral("a"));
        QTest::newRow("last selected database is opened although not first")
            << none << none << std::optional<QString>(QStringLiteral("c")) << abc << false << QString() << none
            << std::optional<QString>(QStringLiteral("c"));
        QTest::newRow("last selected database gone: the first is opened")
            << none << none << std::optional<QString>(QStringLiteral("gone")) << abc << false << QString() << none
            << std::optional<QString>(QStringLiteral("a"));
        // Matching against the listing is case-sensitive: "C" does not match "c", so "a" is
        // opened.
        QTest::newRow("last selected differs in case only: the first is opened")
            << none << none << std::optional<QString>(QStringLiteral("C")) << abc << false << QString() << none
            << std::optional<QString>(QStringLiteral("a"));
        // Nothing is listed, so no database is chosen and the default-database adapter stays live.
        QTest::newRow("empty listing opens nothing") << none << none << none << QStringList() << false << QString()
                                                     << none << none;
        // With the picker requested the remembered "b" is not opened; the user is left to choose.
        QTest::newRow("picker requested opens nothing") << none << none << std::optional<QString>(QStringLiteral("b"))
                                                        << abc << true << QString() << none << none;
        QTest::newRow("picker requested with an empty listing")
            << none << none << none << QStringList() << true << QString() << none << none;
    }

    void connect()
    {
        QFETCH(std::optional<QString>, typedPassword);
        QFETCH(std::optional<QString>, storedPassword);
        QFETCH(std::optional<QString>, lastSelected);
        QFETCH(QStringList, databases);
        QFETCH(bool, showPicker);
        QFETCH(QString, usedPassword);
        QFETCH(std::optional<QString>, storedAfter);
        QFETCH(std::optional<QString>, opened);

        const ConnectionConfig config = savedConnection(QStringLiteral("Main"));
        // The connection is saved before its password or remembered database can be set for its
        // id.
        store()->addConnection(config);
        if (storedPassword)
            store()->setPassword(*storedPassword, config.id);
        if (lastSelected)
            store()->setLastSelectedDatabase(*lastSelected, config.id);
        m_serverDatabases = databases;

        // connect returns true here even in rows that open no database.
        QVERIFY(QCoro::waitFor(m_state->connect(config, typedPassword, showPicker)));

        // value(0) yields a null pointer when nothing was created, so the check below fails
        // instead of crashing.
        const auto first = m_factory->created.value(0);
        QVERIFY(first);
        QCOMPARE(first->config(), config);
        QCOMPARE(first->lastPassword, usedPassword);
        QCOMPARE(store()->password(config.id), storedAfter);
        QCOMPARE(m_state->activeConfig(), config);
        QCOMPARE(m_state->availableDatabases(), databases);
        QCOMPARE(store()->cachedDatabases().value(config.id), databases);
        QVERIFY(!m_state->isConnecting());
        QVERIFY(!m_state->connectingConfigId());
        QVERIFY(!m_state->connectionError());
        QVERIFY(!m_state->isLoadingSchema());
        QCOMPARE(m_state->showDatabasePicker(), showPicker);
        QCOMPARE(m_state->selectedDatabase(), opened);

        // Opening a database means a second adapter on that database and the default-database one
        // closed exactly once.
        if (opened) {
            // The default-database connection made way for one to the chosen database.
            QCOMPARE(m_factory->created.size(), 2);
            QCOMPARE(first->disconnectCount, 1);
            const auto live = m_factory->created.at(1);
            QCOMPARE(m_state->activeAdapter(), live);
            QCOMPARE(live->config().database, *opened);
            QCOMPARE(live->config().id, config.id);
            // The database adapter uses the password connect ended up storing, or an empty one
            // when none is stored.
            QCOMPARE(live->lastPassword, storedAfter.value_or(QString()));
            QCOMPARE(m_state->currentSchema(), schemaOf(*opened));
            QCOMPARE(store()->lastSelectedDatabase().value(config.id), *opened);
            // The database just opened is at the front of the visited list.
            QCOMPARE(store()->visitedDatabases().value(config.id).value(0), *opened);
            // Only a connect that opened a database is remembered for the next launch.
            QCOMPARE(store()->lastActiveConnectionId(), config.id);
        } else {
            QCOMPARE(m_factory->created.size(), 1);
            QCOMPARE(m_state->activeAdapter(), first);
            QVERIFY(first->connected);
            QVERIFY(!m_state->currentSchema());
            // Without an opened database the connection is not remembered as the last active one.
            QVERIFY(!store()->lastActiveConnectionId());
        }
    }

    void connectAndOpenSignalOrder()
    {
        const ConnectionConfig config = savedConnection(QStringLiteral("Main"));
        SignalLog log(m_state.get());
        QVERIFY(QCoro::waitFor(m_state->connect(config, QStringLiteral("pw"), false)));
        // The exact sequence, repeats included, is pinned: an added, dropped or reordered emission
        // fails the test.
        const QStringList expected{
            // connect
            "isConnecting", "connectingConfigId", "connectionError", "activeAdapter", "activeConfig",
            "availableDatabases", "isConnecting", "connectingConfigId",
            // the switch to the first database
            "showDatabasePicker", "activeAdapter", "selectedDatabase", "currentSchema", "isLoadingSchema",
            "connectionError", "activeAdapter", "currentSchema", "isLoadingSchema"};
        QCOMPARE(log.names, expected);
    }

    void failedConnectKeepsPreviousConnection_data()
    {
        QTest::addColumn<bool>("showPicker");
        QTest::newRow("without picker") << false;
        QTest::newRow("picker requested") << true;
    }

    void failedConnectKeepsPreviousConnection()
    {
        QFETCH(bool, showPicker);
        const ConnectionConfig first = savedConnection(QStringLiteral("First"));
        makeLive(first, QStringLiteral("sales"));
        const auto live = liveAdapter();
        const QStringList listed = m_state->availableDatabases();

        const ConnectionConfig second = savedConnection(QStringLiteral("Second"));
        // prepare() supplies the adapter the next connect will use; its connect fails as if the
        // password were rejected.
        m_factory->prepare()->fail(Op::connect, DatabaseError::authenticationFailed());
        SignalLog log(m_state.get());
        // connect reports the failure by returning false.
        QVERIFY(!QCoro::waitFor(m_state->connect(second, QStringLiteral("wrong"), showPicker)));

        QCOMPARE(m_state->connectionError(), DatabaseError::authenticationFailed().description());
        // The typed password is stored even though the server rejected it.
        QCOMPARE(store()->password(second.id), QStringLiteral("wrong"));
        // The previous live adapter is neither replaced nor closed after the failed connect.
        QCOMPARE(m_state->activeAdapter(), live);
        QVERIFY(live->connected);
        QCOMPARE(live->disconnectCount, 0);
        QCOMPARE(m_state->activeConfig(), first);
        QCOMPARE(m_state->availableDatabases(), listed);
        QCOMPARE(m_state->selectedDatabase(), QStringLiteral("sales"));
        QCOMPARE(m_state->currentSchema(), schemaOf(QStringLiteral("sales")));
        QVERIFY(!m_state->isConnecting());
        QVERIFY(!m_state->connectingConfigId());
        QCOMPARE(m_state->showDatabasePicker(), showPicker);
        // connectionError fires twice and none of the live fields change; showDatabasePicker fires
        // only when the picker was requested.
        QStringList expected{"isConnecting", "connectingConfigId", "connectionError", "connectionError",
                             "isConnecting", "connectingConfigId"};
        if (showPicker)
            expected.append("showDatabasePicker");
        QCOMPARE(log.names, expected);
    }

    void failedListingKeepsNewConnection_data()
    {
        QTest::addColumn<bool>("showPicker");
        QTest::newRow("without picker") << false;
        QTest::newRow("picker requested") << true;
    }

    void failedListingKeepsNewConnection()
    {
        QFETCH(bool, showPicker);
        const ConnectionConfig first = savedConnection(QStringLiteral("First"));
        makeLive(first, QStringLiteral("sales"));
        const auto previous = liveAdapter();
        const QStringList listed = m_state->availableDatabases();

        const ConnectionConfig second = savedConnection(QStringLiteral("Second"));
        const auto adapter = m_factory->prepare();
        // The new server accepts the connection but refuses to list its databases.
        adapter->fail(Op::listDatabases, DatabaseError::queryFailed(QStringLiteral("permission denied")));
        // connect still returns true: the connection itself succeeded.
        QVERIFY(QCoro::waitFor(m_state->connect(second, std::nullopt, showPicker)));

        QCOMPARE(m_state->connectionError(),
                 DatabaseError::queryFailed(QStringLiteral("permission denied")).description());
        QCOMPARE(m_state->activeAdapter(), adapter);
        // The previous live adapter is closed once it is replaced.
        QCOMPARE(previous->disconnectCount, 1);
        QCOMPARE(m_state->activeConfig(), second);
        // The first server's list is not offered for the second connection.
        QVERIFY(!listed.isEmpty());
        QVERIFY(m_state->availableDatabases().isEmpty());
        QVERIFY(!store()->cachedDatabases().contains(second.id));
        // Nothing of the first server's database stays paired with the new connection.
        QVERIFY(!m_state->selectedDatabase());
        QVERIFY(!m_state->currentSchema());
        QVERIFY(!m_state->isConnecting());
        QVERIFY(!m_state->connectingConfigId());
        QCOMPARE(m_state->showDatabasePicker(), showPicker);
        // Three adapters: the first connection's default and "sales" ones, plus the prepared one
        // for the second connection.
        QCOMPARE(m_factory->created.size(), 3);
    }

    void connectToAnotherConnectionClearsSelection()
    {
        const ConnectionConfig first = savedConnection(QStringLiteral("First"));
        makeLive(first, QStringLiteral("sales"));
        const ConnectionConfig second = savedConnection(QStringLiteral("Second"));

        SignalLog log(m_state.get());
        // The picker is requested, so no database of the second connection is opened.
        QVERIFY(QCoro::waitFor(m_state->connect(second, std::nullopt, true)));
        QCOMPARE(m_state->activeConfig(), second);
        QVERIFY(!m_state->selectedDatabase());
        QVERIFY(!m_state->currentSchema());
        QVERIFY(m_state->showDatabasePicker());
        // Cleared before the new connection is live.
        QCOMPARE(log.names.mid(3, 5), (QStringList{"selectedDatabase", "currentSchema", "availableDatabases",
                                                   "activeAdapter", "activeConfig"}));
        verifyOnlyLiveAdapterOpen();
    }

    void reconnectSameConnectionOnItsDefaultDatabaseKeepsSelection()
    {
        const ConnectionConfig config = savedConnection(QStringLiteral("Main"));
        // Opening the config's own default database makes the live adapter's database equal to
        // that of the reconnecting adapter.
        makeLive(config, config.database);
        SignalLog log(m_state.get());
        QVERIFY(QCoro::waitFor(m_state->connect(config, std::nullopt, true)));
        QCOMPARE(m_state->selectedDatabase(), config.database);
        QCOMPARE(m_state->currentSchema(), schemaOf(config.database));
        // The selection is kept without a single selectedDatabase signal.
        QVERIFY(!log.names.contains("selectedDatabase"));
        verifyConsistent();
    }

    void selectWithoutConnectionDoesNothing()
    {
        m_state->setShowDatabasePicker(true);
        SignalLog log(m_state.get());
        // No adapter is live, so selectDatabase must neither emit, close the picker nor create an
        // adapter.
        QCoro::waitFor(m_state->selectDatabase(QStringLiteral("a")));
        QVERIFY(log.names.isEmpty());
        QVERIFY(m_state->showDatabasePicker());
        QVERIFY(m_factory->created.isEmpty());
    }

    void switchDatabase()
    {
        const ConnectionConfig config = savedConnection(QStringLiteral("Main"));
        makeLive(config, QStringLiteral("sales"));
        const auto old = liveAdapter();
        m_state->setShowDatabasePicker(true);
        // A standing error, to show the switch clears it.
        m_state->setConnectionError(QStringLiteral("earlier"));

        // makeLive's server lists "other", so this switch reaches a real database.
        QCoro::waitFor(m_state->selectDatabase(QStringLiteral("other")));
        QCOMPARE(old->disconnectCount, 1);
        QCOMPARE(m_state->activeAdapter()->config().database, QStringLiteral("other"));
        // The new adapter reuses the password makeLive stored, without anything typed.
        QCOMPARE(liveAdapter()->lastPassword, QStringLiteral("secret"));
        QCOMPARE(m_state->selectedDatabase(), QStringLiteral("other"));
        QCOMPARE(m_state->currentSchema(), schemaOf(QStringLiteral("other")));
        QVERIFY(!m_state->showDatabasePicker());
        QVERIFY(!m_state->connectionError());
        // The saved connection keeps its own default database.
        QCOMPARE(m_state->activeConfig(), config);
        // Visited databases are kept most recent first: "other" ahead of "sales".
        QCOMPARE(store()->visitedDatabases().value(config.id),
                 (QStringList{QStringLiteral("other"), QStringLiteral("sales")}));
    }

    void switchFailures_data()
    {
        QTest::addColumn<Op>("failing");
        QTest::addColumn<bool>("adapterStays");
        // adapterStays says whether the prepared adapter is still live after its failure: not when
        // its connect fails, yes when only the schema read fails.
        QTest::newRow("connect to the chosen database fails") << Op::connect << false;
        QTest::newRow("schema read fails") << Op::fetchSchema << true;
    }

    void switchFailures()
    {
        QFETCH(Op, failing);
        QFETCH(bool, adapterStays);
        const ConnectionConfig config = savedConnection(QStringLiteral("Main"));
        makeLive(config, QStringLiteral("sales"));
        const auto old = liveAdapter();

        // The switch builds its adapter from prepare(), so the chosen failure hits the switch.
        const auto adapter = m_factory->prepare();
        const auto error = DatabaseError::connectionFailed(QStringLiteral("database \"gone\" does not exist"));
        adapter->fail(failing, error);
        QCoro::waitFor(m_state->selectDatabase(QStringLiteral("gone")));

        QCOMPARE(m_state->connectionError(), error.description());
        QVERIFY(!m_state->isLoadingSchema());
        // The old adapter was closed before the new one failed, so nothing falls back to "sales".
        QCOMPARE(old->disconnectCount, 1);
        QCOMPARE(m_state->activeAdapter(), adapterStays ? DatabaseAdapterPtr(adapter) : DatabaseAdapterPtr());
        // The views keep naming the chosen database although it failed to open.
        QCOMPARE(m_state->selectedDatabase(), QStringLiteral("gone"));
        QVERIFY(!m_state->currentSchema());
        QCOMPARE(m_state->activeConfig(), config);
        // The store still names the database that last opened.
        QCOMPARE(store()->lastSelectedDatabase().value(config.id), QStringLiteral("sales"));
        QCOMPARE(store()->visitedDatabases().value(config.id), QStringList{QStringLiteral("sales")});
        QCOMPARE(store()->lastActiveConnectionId(), config.id);
        // ... so the next launch opens that one.
        m_serverDatabases = {QStringLiteral("gone"), QStringLiteral("sales")};
        const auto next = nextLaunch();
        QCoro::waitFor(next->restoreLastConnection());
        QCOMPARE(next->selectedDatabase(), QStringLiteral("sales"));
    }

    void reloadSchema_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("success") << false;
        QTest::newRow("failure keeps the schema") << true;
    }

    void reloadSchema()
    {
        QFETCH(bool, fails);
        const ConnectionConfig config = savedConnection(QStringLiteral("Main"));
        makeLive(config, QStringLiteral("sales"));
        const auto adapter = liveAdapter();
        const DatabaseSchema before = *m_state->currentSchema();
        // A standing error: a successful reload leaves it alone while a failed one replaces it.
        m_state->setConnectionError(QStringLiteral("standing"));
        DatabaseSchema after = before;
        after.tables.append(TableSchema{QStringLiteral("created"), {}});
        adapter->schema = after;
        const auto error = DatabaseError::queryFailed(QStringLiteral("timeout"));
        if (fails)
            adapter->fail(Op::fetchSchema, error);

        SignalLog log(m_state.get());
        QCoro::waitFor(m_state->loadSchema());
        QCOMPARE(m_state->currentSchema(), fails ? before : after);
        QCOMPARE(m_state->connectionError(), fails ? error.description() : QStringLiteral("standing"));
        // Either currentSchema or connectionError fires between the two loading flag changes,
        // never both.
        QCOMPARE(log.names, (QStringList{"isLoadingSchema", fails ? "connectionError" : "currentSchema",
                                         "isLoadingSchema"}));
        QVERIFY(!m_state->isLoadingSchema());
        // The reload reads the schema of the selected database, "sales".
        QCOMPARE(adapter->callsOf(Op::fetchSchema).last().arguments, QStringList{QStringLiteral("sales")});
    }

    void reloadWithoutDatabaseDoesNothing()
    {
        SignalLog log(m_state.get());
        // No selected database, so nothing is loaded and no signal fires.
        QCoro::waitFor(m_state->loadSchema());
        QVERIFY(log.names.isEmpty());
    }

    void restore_data()
    {
        // situation picks which of the restore preconditions below is broken; only "stored" has
        // them all.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("restores");
        QTest::newRow("stored connection") << "stored" << true;
        QTest::newRow("no last active connection") << "no id" << false;
        QTest::newRow("last active connection deleted") << "deleted" << false;
        QTest::newRow("empty stored password") << "empty password" << false;
        QTest::newRow("no stored password") << "no password" << false;
    }

    void restore()
    {
        QFETCH(QString, situation);
        QFETCH(bool, restores);
        const ConnectionConfig other = savedConnection(QStringLiteral("Other"));
        const ConnectionConfig config = savedConnection(QStringLiteral("Main"));
        store()->addConnection(other);
        store()->addConnection(config);
        // The other connection has a password that restore must not read.
        store()->setPassword(QStringLiteral("pw-other"), other.id);
        if (situation != "no password")
            store()->setPassword(situation == "empty password" ? QString() : QStringLiteral("pw"), config.id);
        store()->setLastSelectedDatabase(QStringLiteral("b"), config.id);
        if (situation != "no id")
            store()->setLastActiveConnectionId(config.id);
        store()->saveDatabaseCache();
        if (situation == "deleted") {
            // Deleting the connection may drop the remembered id, so it is set again below.
            store()->deleteConnection(config.id);
            // The id stays remembered although nothing carries it any more.
            store()->setLastActiveConnectionId(config.id);
            store()->saveDatabaseCache();
        }

        const auto next = nextLaunch();
        SignalLog log(next.get());
        QCoro::waitFor(next->restoreLastConnection());
        // Only the restored connection's password is read (a locked keychain
        // asks to be unlocked for each read).
        QVERIFY(!next->connectionManager()->password(other.id));
        if (!restores) {
            // A restore that does not happen emits nothing and creates no adapter.
            QVERIFY(log.names.isEmpty());
            QVERIFY(m_factory->created.isEmpty());
            return;
        }
        QVERIFY(!m_factory->created.isEmpty());
        // The first adapter of the restore connects with the stored password.
        QCOMPARE(m_factory->created.first()->lastPassword, QStringLiteral("pw"));
        QCOMPARE(next->activeConfig(), config);
        QCOMPARE(next->selectedDatabase(), QStringLiteral("b"));
        QVERIFY(!next->showDatabasePicker());
        QVERIFY(!next->connectionError());
    }

    void disconnect()
    {
        const ConnectionConfig config = savedConnection(QStringLiteral("Main"));
        makeLive(config, QStringLiteral("sales"));
        const auto adapter = liveAdapter();
        m_state->setDetailMode(AppState::DetailMode::performance);
        m_state->setShowDatabasePicker(true);
        m_state->setConnectionError(QStringLiteral("standing"));
        // The close fails, yet disconnect must still clear everything and show no error.
        adapter->fail(Op::disconnect, DatabaseError::queryFailed(QStringLiteral("socket gone")));

        SignalLog log(m_state.get());
        QCoro::waitFor(m_state->disconnect());
        // connectionError is cleared and isConnecting and isLoadingSchema do not fire; detailMode
        // does not change.
        QCOMPARE(log.names, (QStringList{"activeAdapter", "activeConfig", "availableDatabases", "selectedDatabase",
                                         "currentSchema", "connectionError", "showDatabasePicker"}));
        QCOMPARE(adapter->disconnectCount, 1);
        QVERIFY(!m_state->activeAdapter());
        QVERIFY(!m_state->activeConfig());
        QVERIFY(m_state->availableDatabases().isEmpty());
        QVERIFY(!m_state->selectedDatabase());
        QVERIFY(!m_state->currentSchema());
        QVERIFY(!m_state->connectionError());
        QVERIFY(!m_state->showDatabasePicker());
        QCOMPARE(m_state->detailMode(), AppState::DetailMode::performance);
        // The last active connection is kept after a disconnect so that the next launch restores
        // it.
        QCOMPARE(store()->lastActiveConnectionId(), config.id);

        // The next launch reconnects to the same connection and database.
        const auto next = nextLaunch();
        QCoro::waitFor(next->restoreLastConnection());
        QCOMPARE(next->activeConfig(), config);
        QCOMPARE(next->selectedDatabase(), QStringLiteral("sales"));
    }

    void failingCloseOfReplacedAdapterIsIgnored()
    {
        const ConnectionConfig first = savedConnection(QStringLiteral("First"));
        makeLive(first, QStringLiteral("sales"));
        // The first connection's adapter fails to close when the second connect replaces it.
        liveAdapter()
            ->fail(Op::disconnect, DatabaseError::queryFailed(QStringLiteral("broken pipe")));
        const ConnectionConfig second = savedConnection(QStringLiteral("Second"));
        QVERIFY(QCoro::waitFor(m_state->connect(second, std::nullopt, false)));
        QVERIFY(!m_state->connectionError());
        QCOMPARE(m_state->activeConfig(), second);
        // "sales" because m_serverDatabases still lists it first from makeLive, so the second
        // server opens it too.
        QCOMPARE(m_state->selectedDatabase(), QStringLiteral("sales"));
    }

    // Overlapping workflow operations: the last write wins, every replaced
    // adapter is closed, and the live adapter stays paired with the database
    // the views show.

    void overlappingConnects()
    {
        const ConnectionConfig first = savedConnection(QStringLiteral("First"));
        const ConnectionConfig second = savedConnection(QStringLiteral("Second"));
        const auto slow = m_factory->prepare();
        // The first connect will stop at its connect step until released.
        slow->hold(Op::connect);
        auto firstConnect = m_state->connect(first, std::nullopt, false);
        // The second connect completes fully while the first is still held.
        QVERIFY(QCoro::waitFor(m_state->connect(second, std::nullopt, false)));
        QCOMPARE(m_state->activeConfig(), second);

        slow->release(Op::connect);
        // The released first connect finishes last, so its results replace the second one's.
        QVERIFY(QCoro::waitFor(firstConnect));
        QCOMPARE(m_state->activeConfig(), first);
        QCOMPARE(m_state->selectedDatabase(), QStringLiteral("a"));
        QCOMPARE(m_state->activeAdapter()->config().id, first.id);
        // Four adapters: the held one, the second connection's default and "a" ones, then the
        // first connection's "a" one.
        QCOMPARE(m_factory->created.size(), 4);
        verifyOnlyLiveAdapterOpen();
        verifyConsistent();
    }

    void connectOvertakenWhileListing()
    {
        const ConnectionConfig first = savedConnection(QStringLiteral("First"));
        const ConnectionConfig second = savedConnection(QStringLiteral("Second"));
        const auto slow = m_factory->prepare();
        slow->hold(Op::listDatabases);
        slow->databases = {QStringLiteral("first_db")};
        auto firstConnect = m_state->connect(first, std::nullopt, false);
        // The held step is the listing, so the first connect has already gone live.
        QCOMPARE(m_state->activeConfig(), first);
        QVERIFY(QCoro::waitFor(m_state->connect(second, std::nullopt, false)));
        // The second connect closes the held adapter while its listing is pending.
        QCOMPARE(slow->disconnectCount, 1);

        slow->release(Op::listDatabases);
        // The overtaken connect no longer decides anything for the views.
        QVERIFY(!QCoro::waitFor(firstConnect));
        QCOMPARE(m_state->activeConfig(), second);
        QCOMPARE(m_state->availableDatabases(), m_serverDatabases);
        QCOMPARE(m_state->selectedDatabase(), QStringLiteral("a"));
        // The late listing is still cached for the first connection, though the views ignore it.
        QCOMPARE(store()->cachedDatabases().value(first.id), QStringList{QStringLiteral("first_db")});
        verifyOnlyLiveAdapterOpen();
        verifyConsistent();
    }

    void overlappingSwitches()
    {
        const ConnectionConfig config = savedConnection(QStringLiteral("Main"));
        makeLive(config, QStringLiteral("sales"));
        const auto slow = m_factory->prepare();
        // The switch to "slow" stops at its connect step until released.
        slow->hold(Op::connect);
        auto toSlow = m_state->selectDatabase(QStringLiteral("slow"));
        QCoro::waitFor(m_state->selectDatabase(QStringLiteral("fast")));
        // The loading flag stays set while the held switch has not finished, even after "fast"
        // loaded.
        QVERIFY(m_state->isLoadingSchema());

        slow->release(Op::connect);
        QCoro::waitFor(toSlow);
        QCOMPARE(m_state->selectedDatabase(), QStringLiteral("fast"));
        QCOMPARE(m_state->currentSchema(), schemaOf(QStringLiteral("fast")));
        QVERIFY(!m_state->isLoadingSchema());
        QVERIFY(!m_state->connectionError());
        // The held adapter that lost the race is closed exactly once.
        QCOMPARE(slow->disconnectCount, 1);
        verifyOnlyLiveAdapterOpen();
        verifyConsistent();
    }

    void lateSchemaOfReplacedAdapterIsDropped_data()
    {
        QTest::addColumn<bool>("fromReload");
        QTest::addColumn<bool>("fails");
        QTest::newRow("switch, late schema") << false << false;
        QTest::newRow("switch, late failure") << false << true;
        QTest::newRow("reload, late schema") << true << false;
        QTest::newRow("reload, late failure") << true << true;
    }

    void lateSchemaOfReplacedAdapterIsDropped()
    {
        QFETCH(bool, fromReload);
        QFETCH(bool, fails);
        const ConnectionConfig config = savedConnection(QStringLiteral("Main"));
        makeLive(config, QStringLiteral("sales"));
        std::shared_ptr<FakeAdapter> slow;
        QCoro::Task<void> late;
        // Either the live adapter is held in a reload, or a prepared one is held in a switch to
        // "slow".
        if (fromReload) {
            slow = liveAdapter();
            slow->hold(Op::fetchSchema);
            late = m_state->loadSchema();
        } else {
            slow = m_factory->prepare();
            slow->schema = schemaOf(QStringLiteral("slow"));
            slow->hold(Op::fetchSchema);
            late = m_state->selectDatabase(QStringLiteral("slow"));
        }
        if (fails)
            slow->fail(Op::fetchSchema, DatabaseError::queryFailed(QStringLiteral("connection closed")));
        // Confirms the schema read is actually held before "fast" is selected.
        QCOMPARE(slow->waiting(Op::fetchSchema), 1);
        QCoro::waitFor(m_state->selectDatabase(QStringLiteral("fast")));
        // The loading flag stays set while the held task is unfinished.
        QVERIFY(m_state->isLoadingSchema());

        slow->release(Op::fetchSchema);
        QCoro::waitFor(late);
        QCOMPARE(m_state->selectedDatabase(), QStringLiteral("fast"));
        QCOMPARE(m_state->currentSchema(), schemaOf(QStringLiteral("fast")));
        QVERIFY(!m_state->connectionError());
        QVERIFY(!m_state->isLoadingSchema());
        // Neither a late schema nor a late error changes what the store remembers.
        QCOMPARE(store()->lastSelectedDatabase().value(config.id), QStringLiteral("fast"));
        verifyOnlyLiveAdapterOpen();
    }

    void disconnectDuringSwitch()
    {
        const ConnectionConfig config = savedConnection(QStringLiteral("Main"));
        makeLive(config, QStringLiteral("sales"));
        const auto slow = m_factory->prepare();
        slow->hold(Op::connect);
        auto switching = m_state->selectDatabase(QStringLiteral("slow"));
        // The disconnect completes while the switch is held at its connect step.
        QCoro::waitFor(m_state->disconnect());

        slow->release(Op::connect);
        QCoro::waitFor(switching);
        QVERIFY(!m_state->activeAdapter());
        QVERIFY(!m_state->activeConfig());
        QVERIFY(!m_state->selectedDatabase());
        QVERIFY(!m_state->isLoadingSchema());
        QVERIFY(!m_state->connectionError());
        // The switch's adapter, released after the disconnect, is closed once and never becomes
        // live.
        QCOMPARE(slow->disconnectCount, 1);
        verifyOnlyLiveAdapterOpen();
    }

    // A live connection whose close does not come back (a server that
    // stopped answering) holds up neither a connect to another saved
    // connection nor a disconnect; it is still closed, in the background.
    void stalledCloseHoldsUpNothing_data()
    {
        QTest::addColumn<bool>("connectElsewhere");
        QTest::newRow("connect to another connection") << true;
        QTest::newRow("disconnect") << false;
    }

    void stalledCloseHoldsUpNothing()
    {
        QFETCH(bool, connectElsewhere);
        const ConnectionConfig first = savedConnection(QStringLiteral("First"));
        makeLive(first, QStringLiteral("sales"));
        const auto stalled = liveAdapter();
        // The live adapter's close never returns until released.
        stalled->hold(Op::disconnect);

        const ConnectionConfig second = savedConnection(QStringLiteral("Second"));
        // connectAndForget turns connect into Task<void> so both choices share one type.
        QCoro::Task<void> operation = connectElsewhere ? connectAndForget(second) : m_state->disconnect();
        // The operation finished at once, without waiting for the held close.
        QVERIFY(operation.isReady());
        QCOMPARE(stalled->waiting(Op::disconnect), 1);
        if (connectElsewhere) {
            QCOMPARE(m_state->activeConfig(), second);
            // The second server lists "sales" first, since m_serverDatabases is still makeLive's
            // listing.
            QCOMPARE(m_state->selectedDatabase(), QStringLiteral("sales"));
            QCOMPARE(m_state->currentSchema(), schemaOf(QStringLiteral("sales")));
        } else {
            QVERIFY(!m_state->activeAdapter());
            QVERIFY(!m_state->activeConfig());
            QVERIFY(!m_state->selectedDatabase());
        }
        QVERIFY(!m_state->connectionError());

        // Releasing the close afterwards raises no error, and it was counted once.
        stalled->release(Op::disconnect);
        QVERIFY(!m_state->connectionError());
        QCOMPARE(stalled->disconnectCount, 1);
        verifyOnlyLiveAdapterOpen();
    }

    // A switch still closing the old connection when a connect to another
    // saved connection or a disconnect comes writes nothing afterwards and
    // opens nothing.
    void switchOvertakenWhileClosing_data()
    {
        QTest::addColumn<bool>("connectElsewhere");
        QTest::newRow("by a connect to another connection") << true;
        QTest::newRow("by a disconnect") << false;
    }

    void switchOvertakenWhileClosing()
    {
        QFETCH(bool, connectElsewhere);
        const ConnectionConfig first = savedConnection(QStringLiteral("First"));
        makeLive(first, QStringLiteral("sales"));
        const auto slow = liveAdapter();
        slow->hold(Op::disconnect);
        // The switch stops while closing the old "sales" adapter.
        auto switching = m_state->selectDatabase(QStringLiteral("other"));
        QCOMPARE(slow->waiting(Op::disconnect), 1);

        const ConnectionConfig second = savedConnection(QStringLiteral("Second"));
        if (connectElsewhere)
            QVERIFY(QCoro::waitFor(m_state->connect(second, std::nullopt, false)));
        else
            QCoro::waitFor(m_state->disconnect());
        // Counted after the overtaking operation, so any adapter the released switch made would
        // raise it.
        const qsizetype adaptersBefore = m_factory->created.size();
        SignalLog log(m_state.get());

        slow->release(Op::disconnect);
        // The released switch finishes at once, emitting nothing and creating no adapter.
        QVERIFY(switching.isReady());
        QVERIFY(log.names.isEmpty());
        QCOMPARE(m_factory->created.size(), adaptersBefore);
        QVERIFY(!m_state->isLoadingSchema());
        QVERIFY(!m_state->connectionError());
        if (connectElsewhere) {
            QCOMPARE(m_state->activeConfig(), second);
            QCOMPARE(m_state->selectedDatabase(), QStringLiteral("sales"));
            QCOMPARE(m_state->currentSchema(), schemaOf(QStringLiteral("sales")));
            QCOMPARE(store()->lastActiveConnectionId(), second.id);
        } else {
            QVERIFY(!m_state->activeAdapter());
            QVERIFY(!m_state->activeConfig());
            QVERIFY(!m_state->selectedDatabase());
            QVERIFY(!m_state->currentSchema());
        }
        // The first connection still remembers "sales", not the abandoned "other".
        QCOMPARE(store()->lastSelectedDatabase().value(first.id), QStringLiteral("sales"));
        verifyOnlyLiveAdapterOpen();
        verifyConsistent();
    }

    void connectLandsDuringSwitch()
    {
        // A connect started before a switch finishes its own connect while
        // the switch reads the schema: the connect wins and opens its own
        // database; the switch's connection is closed.
        const ConnectionConfig first = savedConnection(QStringLiteral("First"));
        makeLive(first, QStringLiteral("sales"));
        const ConnectionConfig second = savedConnection(QStringLiteral("Second"));
        // The connect to the second connection is held at its connect step.
        const auto connecting = m_factory->prepare();
        connecting->hold(Op::connect);
        auto connectTask = m_state->connect(second, std::nullopt, false);
        const auto switching = m_factory->prepare();
        switching->schema = schemaOf(QStringLiteral("other"));
        switching->hold(Op::fetchSchema);
        // Started after the connect and held while reading the schema of "other".
        auto switchTask = m_state->selectDatabase(QStringLiteral("other"));
        QCOMPARE(switching->waiting(Op::fetchSchema), 1);

        connecting->release(Op::connect);
        QVERIFY(QCoro::waitFor(connectTask));
        // The connect that lands first closes the switch's adapter.
        QCOMPARE(switching->disconnectCount, 1);
        switching->release(Op::fetchSchema);
        // The switch's late schema arrives after it was replaced and is dropped.
        QCoro::waitFor(switchTask);
        QCOMPARE(m_state->activeConfig(), second);
        QCOMPARE(m_state->selectedDatabase(), QStringLiteral("sales"));
        QCOMPARE(m_state->currentSchema(), schemaOf(QStringLiteral("sales")));
        QVERIFY(!m_state->isLoadingSchema());
        verifyOnlyLiveAdapterOpen();
        verifyConsistent();
    }
};

// No GUI is needed; the test runs on a core application event loop that the awaited coroutines
// use.
QTEST_GUILESS_MAIN(TestAppState)
#include "tst_appstate.moc"
