// The database's and the role's own settings on a real server: a row's key
// read as text names that row and no other whatever they say about output,
// and typed dates are read in their date order while the adapter still
// prints dates in ISO form. Also through connection poolers, one of them in
// transaction mode handing the writes to fresh server connections that
// never got the session's settings.
#include "ServerSessionProbe.h"
#include "TaskWait.h"
#include "TestServer.h"
#include "database/PostgreSQLAdapter.h"

#include <QTest>

namespace {

// "ALTER DATABASE" or "ALTER ROLE CURRENT_USER IN DATABASE" with the
// database's quoted name.
QString alterDatabase(const QString &db, bool forRole)
{
    const QString quoted = QLatin1Char('"') + QString(db).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return forRole ? QStringLiteral("ALTER ROLE CURRENT_USER IN DATABASE %1").arg(quoted)
                   : QStringLiteral("ALTER DATABASE %1").arg(quoted);
}

// How the adapter reaches the cluster.
enum class Route { direct, sessionPooler, transactionPooler };

} // namespace

Q_DECLARE_METATYPE(Route)

class TestPostgreSQLAdapterSettings : public QObject {
    Q_OBJECT

private:
    // A new database with `settings` ("SET name = value" clauses, for the
    // database and then for the role in it) and `sql` run in it, and an
    // adapter connected to it.
    // Through a pooler (`route`), the adapter connects to it.
    std::pair<QString, std::shared_ptr<PostgreSQLAdapter>> databaseWith(const QStringList &databaseSettings,
                                                                        const QStringList &roleSettings, const QString &sql,
                                                                        Route route = Route::direct)
    {
        const QString db = TestServer::createDatabase(QStringLiteral("adapter_settings"));
        for (const QString &setting : databaseSettings)
            TestServer::exec(db, alterDatabase(db, false) + QLatin1Char(' ') + setting);
        for (const QString &setting : roleSettings)
            TestServer::exec(db, alterDatabase(db, true) + QLatin1Char(' ') + setting);
        if (!sql.isEmpty())
            TestServer::exec(db, sql);
        ConnectionConfig config = TestServer::config(db);
        if (route == Route::sessionPooler)
            config.port = qEnvironmentVariableIntValue("TARNEL_TEST_PGBOUNCER_PORT");
        if (route == Route::transactionPooler)
            config.port = TestServer::transactionPoolerPort();
        auto adapter = std::make_shared<PostgreSQLAdapter>(config);
        TaskWait::wait(adapter->connect(TestServer::password()));
        return {db, adapter};
    }

    static QList<ColumnSchema> columnsOf(const DatabaseSchema &schema, const QString &table)
    {
        for (const TableSchema &t : schema.tables) {
            if (t.name == table)
                return t.columns;
        }
        return {};
    }

    static constexpr Route everyRoute[] = {Route::direct, Route::sessionPooler, Route::transactionPooler};

    // Adds the data row `name` for one route to the cluster.
    static QTestData &byRoute(const char *name, Route route)
    {
        const char *suffix = route == Route::sessionPooler       ? " (through a pooler in session mode)"
                             : route == Route::transactionPooler ? " (through a pooler in transaction mode)"
                                                                 : "";
        return QTest::addRow("%s%s", name, suffix) << route;
    }

    // Behind the pooler in transaction mode, the adapter's next transaction
    // runs on a fresh server connection: one without the session's
    // settings, which the adapter has no way of noticing.
    static void renewServerConnection(Route route, const QString &db, const DatabaseAdapterPtr &adapter)
    {
        if (route != Route::transactionPooler)
            return;
        const qint64 before = backendPid(adapter);
        TestServer::renewPooledServerConnections(db);
        QVERIFY(backendPid(adapter) != before);
        // None of these databases sets extra_float_digits to the session's 3.
        QCOMPARE_NE(TaskWait::wait(adapter->execute(QStringLiteral("SELECT current_setting('extra_float_digits')"))),
                    (RowList{{QStringLiteral("3")}}));
    }

private slots:
    void initTestCase()
    {
        TARNEL_REQUIRE_SERVER();
        QVERIFY2(qEnvironmentVariableIntValue("TARNEL_TEST_PGBOUNCER_PORT") > 0 && TestServer::transactionPoolerPort() > 0,
                 "No connection poolers: run the tests through scripts/with-test-cluster.");
    }

    // Table k holds two rows, 'first' and 'second', whose keys a lossy
    // setting could print alike.
    void keyTextNamesItsOwnRow_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QStringList>("databaseSettings");
        QTest::addColumn<QStringList>("roleSettings");
        QTest::addColumn<QString>("table");
        for (const Route route : everyRoute) {
            byRoute("float8, extra_float_digits 0 for the database", route)
                << QStringList{"SET extra_float_digits = 0"} << QStringList{}
                << "CREATE TABLE k (id float8 PRIMARY KEY, v text);"
                   "INSERT INTO k VALUES (0.3, 'first'), (0.1::float8 + 0.2::float8, 'second')";
            byRoute("real, extra_float_digits -3 for the role", route)
                << QStringList{"SET extra_float_digits = 2"} << QStringList{"SET extra_float_digits = -3"}
                << "CREATE TABLE k (id real PRIMARY KEY, v text);"
                   "INSERT INTO k VALUES ('0.3'::real, 'first'), ('0.30000004'::real, 'second')";
            byRoute("(float8, text) key", route)
                << QStringList{"SET extra_float_digits = 0"} << QStringList{}
                << "CREATE TABLE k (a float8, b text, v text, PRIMARY KEY (a, b));"
                   "INSERT INTO k VALUES (0.3, 'x', 'first'), (0.1::float8 + 0.2::float8, 'x', 'second')";
            byRoute("float8[] key", route)
                << QStringList{"SET extra_float_digits = 0"} << QStringList{}
                << "CREATE TABLE k (id float8[] PRIMARY KEY, v text);"
                   "INSERT INTO k VALUES (ARRAY[0.3::float8], 'first'), (ARRAY[0.1::float8 + 0.2::float8], 'second')";
            byRoute("text[] with a NULL element, array_nulls off", route)
                << QStringList{"SET array_nulls = off"} << QStringList{}
                << "CREATE TABLE k (id text[] PRIMARY KEY, v text);"
                   "INSERT INTO k VALUES ('{\"NULL\"}', 'first'), (ARRAY[NULL::text], 'second')";
            // Printed with the offset of the database's time zone, which
            // reads back as the same instant: the time zone is left as it is.
            byRoute("timestamptz in the hour a clock goes back", route)
                << QStringList{"SET TimeZone = 'Europe/Berlin'", "SET DateStyle = 'SQL, DMY'"} << QStringList{}
                << "CREATE TABLE k (id timestamptz PRIMARY KEY, v text);"
                   "INSERT INTO k VALUES ('2024-10-27 00:30:00+00', 'first'), ('2024-10-27 01:30:00+00', 'second')";
            byRoute("interval, IntervalStyle sql_standard", route)
                << QStringList{"SET IntervalStyle = sql_standard"} << QStringList{}
                << "CREATE TABLE k (id interval PRIMARY KEY, v text);"
                   "INSERT INTO k VALUES ('-1 day +2:03:04', 'first'), ('-1 day -2:03:04', 'second')";
            byRoute("bytea, bytea_output escape", route)
                << QStringList{"SET bytea_output = escape"} << QStringList{}
                << "CREATE TABLE k (id bytea PRIMARY KEY, v text);"
                   "INSERT INTO k VALUES ('\\x5c3030', 'first'), ('\\x00', 'second')";
        }
    }
    void keyTextNamesItsOwnRow()
    {
        QFETCH(Route, route);
        QFETCH(QStringList, databaseSettings);
        QFETCH(QStringList, roleSettings);
        QFETCH(QString, table);
        const auto [db, adapter] = databaseWith(databaseSettings, roleSettings, table, route);
        const QList<ColumnSchema> columns = columnsOf(TaskWait::wait(adapter->fetchSchema(db)), QStringLiteral("k"));
        QStringList names;
        QStringList keys;
        for (const ColumnSchema &column : columns) {
            names.append(column.name);
            if (column.isPrimaryKey)
                keys.append(column.name);
        }
        renewServerConnection(route, db, adapter);
        const RowList rows =
            TaskWait::wait(adapter->fetchRows(QStringLiteral("k"), names, 10, 0, std::nullopt, std::nullopt, true, keys))
                .toRows();
        QCOMPARE(rows.size(), 2);
        const qsizetype valueAt = names.indexOf(QStringLiteral("v"));
        const RowValues second = rows[0].value(valueAt) == QStringLiteral("second") ? rows[0] : rows[1];
        QCOMPARE(second.value(valueAt), QStringLiteral("second"));

        RowValues edited = second;
        edited[valueAt] = QStringLiteral("edited");
        renewServerConnection(route, db, adapter);
        TaskWait::wait(adapter->updateRow(QStringLiteral("k"), columns, second, edited));
        const QString values = QStringLiteral("SELECT string_agg(v, ',' ORDER BY v) FROM k");
        QCOMPARE(TestServer::query(db, values), QStringList{QStringLiteral("edited,first")});

        renewServerConnection(route, db, adapter);
        TaskWait::wait(adapter->deleteRow(QStringLiteral("k"), columns, edited));
        QCOMPARE(TestServer::query(db, values), QStringList{QStringLiteral("first")});
    }

    // A filter compares the text a page prints: the filtered count counts
    // the rows the page shows.
    void filteredCountMatchesThePage_data()
    {
        QTest::addColumn<Route>("route");
        for (const Route route : everyRoute)
            byRoute("float8 key, extra_float_digits 0", route);
    }
    void filteredCountMatchesThePage()
    {
        QFETCH(Route, route);
        const auto [db, adapter] =
            databaseWith({QStringLiteral("SET extra_float_digits = 0")}, {},
                         QStringLiteral("CREATE TABLE k (id float8 PRIMARY KEY);"
                                        "INSERT INTO k VALUES (0.3), (0.1::float8 + 0.2::float8)"),
                         route);
        const QString where = QStringLiteral("CAST(\"id\" AS TEXT) = '0.3'");
        renewServerConnection(route, db, adapter);
        const RowList rows = TaskWait::wait(adapter->fetchRows(QStringLiteral("k"), {QStringLiteral("id")}, 10, 0, where,
                                                               std::nullopt, true, {QStringLiteral("id")}))
                                 .toRows();
        QCOMPARE(rows, (RowList{{QStringLiteral("0.3")}}));
        renewServerConnection(route, db, adapter);
        QCOMPARE(TaskWait::wait(adapter->rowCount(QStringLiteral("k"), where)), 1);
    }

    // Values typed for an insert or a save read as the session reads them:
    // under array_nulls off an unquoted NULL in an array would be the text
    // "NULL".
    void typedValuesReadUnderTheSessionsSettings_data()
    {
        QTest::addColumn<Route>("route");
        for (const Route route : everyRoute)
            byRoute("text[], array_nulls off", route);
    }
    void typedValuesReadUnderTheSessionsSettings()
    {
        QFETCH(Route, route);
        const auto [db, adapter] = databaseWith({QStringLiteral("SET array_nulls = off")}, {},
                                                QStringLiteral("CREATE TABLE t (id integer PRIMARY KEY, tags text[]);"
                                                               "INSERT INTO t VALUES (1, '{a}')"),
                                                route);
        const QList<ColumnSchema> columns = columnsOf(TaskWait::wait(adapter->fetchSchema(db)), QStringLiteral("t"));
        renewServerConnection(route, db, adapter);
        TaskWait::wait(adapter->insertRow(QStringLiteral("t"), columns, {QStringLiteral("2"), QStringLiteral("{NULL}")}));
        renewServerConnection(route, db, adapter);
        TaskWait::wait(adapter->updateRow(QStringLiteral("t"), columns, {QStringLiteral("1"), QStringLiteral("{a}")},
                                          {QStringLiteral("1"), QStringLiteral("{NULL,b}")}));
        QCOMPARE(TestServer::query(db, QStringLiteral("SELECT string_agg(id || ':' || (tags[1] IS NULL)::text, ',' "
                                                      "ORDER BY id) FROM t")),
                 QStringList{QStringLiteral("1:true,2:true")});
    }

    // The date order of the database or the role decides how typed dates
    // read, as it does for psql on that database; dates still print in ISO
    // form.
    void typedDatesReadInTheDatabasesOrder_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QStringList>("databaseSettings");
        QTest::addColumn<QStringList>("roleSettings");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        const QString dayMonth = QStringLiteral("01/02/2024");
        for (const Route route : everyRoute) {
            byRoute("ISO, DMY", route) << QStringList{"SET DateStyle = 'ISO, DMY'"} << QStringList{} << dayMonth << "2024-02-01";
            byRoute("SQL, DMY", route) << QStringList{"SET DateStyle = 'SQL, DMY'"} << QStringList{} << dayMonth << "2024-02-01";
            byRoute("German", route) << QStringList{"SET DateStyle = 'German'"} << QStringList{} << dayMonth << "2024-02-01";
            byRoute("ISO, YMD", route) << QStringList{"SET DateStyle = 'ISO, YMD'"} << QStringList{} << "24/02/01" << "2024-02-01";
            byRoute("ISO, MDY", route) << QStringList{"SET DateStyle = 'ISO, MDY'"} << QStringList{} << dayMonth << "2024-01-02";
            byRoute("DMY for the role in an MDY database", route)
                << QStringList{"SET DateStyle = 'ISO, MDY'"} << QStringList{"SET DateStyle = 'Postgres, DMY'"} << dayMonth
                << "2024-02-01";
        }
    }
    void typedDatesReadInTheDatabasesOrder()
    {
        QFETCH(Route, route);
        QFETCH(QStringList, databaseSettings);
        QFETCH(QStringList, roleSettings);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const auto [db, adapter] = databaseWith(
            databaseSettings, roleSettings,
            QStringLiteral("CREATE TABLE d (id integer PRIMARY KEY, day date, at timestamp);"
                           "INSERT INTO d VALUES (1, '2000-01-01', '2000-01-01 10:00')"),
            route);
        // What psql on this database makes of the typed text.
        QCOMPARE(TestServer::query(db, QStringLiteral("SELECT to_char('%1'::date, 'YYYY-MM-DD')").arg(typed)),
                 QStringList{expected});
        const QList<ColumnSchema> columns = columnsOf(TaskWait::wait(adapter->fetchSchema(db)), QStringLiteral("d"));
        renewServerConnection(route, db, adapter);
        TaskWait::wait(adapter->updateRow(QStringLiteral("d"), columns,
                                          {QStringLiteral("1"), QStringLiteral("2000-01-01"), QStringLiteral("2000-01-01 10:00:00")},
                                          {QStringLiteral("1"), typed, typed + QStringLiteral(" 10:00")}));
        TaskWait::wait(adapter->insertRow(QStringLiteral("d"), columns, {QStringLiteral("2"), typed, typed}));
        TaskWait::wait(adapter->insertRow(QStringLiteral("d"), columns,
                                          {QStringLiteral("3"), QStringLiteral("2024-01-15"), QStringLiteral("2024-01-15")}));

        const QStringList names = {QStringLiteral("id"), QStringLiteral("day"), QStringLiteral("at")};
        const QString where = QStringLiteral("\"day\" >= '%1'").arg(typed);
        renewServerConnection(route, db, adapter);
        const RowList rows = TaskWait::wait(adapter->fetchRows(QStringLiteral("d"), names, 10, 0, where,
                                                               QStringLiteral("id"), true, {QStringLiteral("id")}))
                                 .toRows();
        // Row 3 lies between the two readings of the typed date.
        RowList expectedRows = {{QStringLiteral("1"), expected, expected + QStringLiteral(" 10:00:00")},
                                {QStringLiteral("2"), expected, expected + QStringLiteral(" 00:00:00")}};
        if (expected < QLatin1String("2024-01-15"))
            expectedRows.append({QStringLiteral("3"), QStringLiteral("2024-01-15"), QStringLiteral("2024-01-15 00:00:00")});
        QCOMPARE(rows, expectedRows);
        QCOMPARE(TaskWait::wait(adapter->rowCount(QStringLiteral("d"), where)), expectedRows.size());
    }

    // A connection opened again after it was lost runs with the same settings.
    void settingsHoldAfterReconnecting()
    {
        const auto [db, adapter] = databaseWith({QStringLiteral("SET DateStyle = 'SQL, DMY'"),
                                                 QStringLiteral("SET extra_float_digits = 0")},
                                                {}, {});
        const QString settings = QStringLiteral(
            "SELECT current_setting('DateStyle') || ' / ' || current_setting('extra_float_digits')");
        const QString expected = QStringLiteral("ISO, DMY / 3");
        QCOMPARE(TaskWait::wait(adapter->execute(settings)), (RowList{{expected}}));
        const qint64 pid = backendPid(adapter);
        TestServer::exec(db, QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
        // The first statement may be the one that finds the connection gone.
        try {
            TaskWait::wait(adapter->execute(QStringLiteral("SELECT 1")));
        } catch (const std::exception &) {
        }
        QCOMPARE(TaskWait::wait(adapter->execute(settings)), (RowList{{expected}}));
        QVERIFY(backendPid(adapter) != pid);
    }

    // A key printed before the connection was lost names the same row when
    // it is sent back over the connection opened again, also when the
    // database's settings changed in between: the new session prints and
    // reads as the first did. Under sql_standard "-3 4:05:06.789" is minus
    // three days and minus the time; under postgres it would read as minus
    // three days plus the time, the key of the other row.
    void keyTextHoldsAcrossReconnecting_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<bool>("remove");
        for (const Route route : everyRoute) {
            byRoute("save", route) << false;
            byRoute("delete", route) << true;
        }
    }
    void keyTextHoldsAcrossReconnecting()
    {
        QFETCH(Route, route);
        QFETCH(bool, remove);
        const auto [db, adapter] = databaseWith(
            {QStringLiteral("SET IntervalStyle = sql_standard"), QStringLiteral("SET DateStyle = 'SQL, DMY'"),
             QStringLiteral("SET TimeZone = 'Asia/Kolkata'"), QStringLiteral("SET bytea_output = escape"),
             QStringLiteral("SET search_path = public, pg_catalog"), QStringLiteral("SET extra_float_digits = 0")},
            {},
            QStringLiteral("CREATE TABLE k (id interval PRIMARY KEY, v text);"
                           "INSERT INTO k VALUES ('-3 days -04:05:06.789', 'first'), ('-3 days +04:05:06.789', 'second')"),
            route);
        const QList<ColumnSchema> columns = columnsOf(TaskWait::wait(adapter->fetchSchema(db)), QStringLiteral("k"));
        const QStringList names = {QStringLiteral("id"), QStringLiteral("v")};
        const RowList rows = TaskWait::wait(adapter->fetchRows(QStringLiteral("k"), names, 10, 0, std::nullopt,
                                                               QStringLiteral("v"), true, {QStringLiteral("id")}))
                                 .toRows();
        QCOMPARE(rows.size(), 2);
        const RowValues first = rows[0];
        QCOMPARE(first, (RowValues{QStringLiteral("-3 4:05:06.789"), QStringLiteral("first")}));
        const QString settings = QStringLiteral(
            "SELECT concat_ws(' / ', current_setting('DateStyle'), current_setting('IntervalStyle'), "
            "current_setting('TimeZone'), current_setting('bytea_output'), current_setting('search_path'), "
            "current_setting('extra_float_digits'), current_setting('array_nulls'), "
            "current_setting('standard_conforming_strings'))");
        const QString expected =
            QStringLiteral("ISO, DMY / sql_standard / Asia/Kolkata / escape / public, pg_catalog / 3 / on / on");
        QCOMPARE(TaskWait::wait(adapter->execute(settings)), (RowList{{expected}}));

        for (const QString &setting :
             {QStringLiteral("SET IntervalStyle = postgres"), QStringLiteral("SET DateStyle = 'Postgres, MDY'"),
              QStringLiteral("SET TimeZone = 'UTC'"), QStringLiteral("SET bytea_output = hex"),
              QStringLiteral("SET search_path = pg_catalog, public"), QStringLiteral("SET array_nulls = off"),
              QStringLiteral("SET standard_conforming_strings = off")})
            TestServer::exec(db, alterDatabase(db, false) + QLatin1Char(' ') + setting);
        const qint64 pid = backendPid(adapter);
        if (route == Route::transactionPooler) {
            // The adapter's connection to the pooler stays; the server
            // connection under it is a fresh one with the new settings.
            renewServerConnection(route, db, adapter);
        } else {
            TestServer::exec(db, QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
            // The first statement may be the one that finds the connection gone.
            try {
                TaskWait::wait(adapter->execute(QStringLiteral("SELECT 1")));
            } catch (const std::exception &) {
            }
        }
        const QString values = QStringLiteral("SELECT string_agg(id::text || '=' || v, ',' ORDER BY v) FROM k");
        if (remove) {
            TaskWait::wait(adapter->deleteRow(QStringLiteral("k"), columns, first));
            QCOMPARE(TestServer::query(db, values), QStringList{QStringLiteral("-3 days +04:05:06.789=second")});
        } else {
            TaskWait::wait(adapter->updateRow(QStringLiteral("k"), columns, first,
                                              {first[0], QStringLiteral("edited")}));
            QCOMPARE(TestServer::query(db, values),
                     QStringList{QStringLiteral("-3 days -04:05:06.789=edited,-3 days +04:05:06.789=second")});
        }
        // Behind the pooler in transaction mode only the reads and writes of
        // rows hold the settings; a statement of execute() runs as the
        // server connection it lands on is set.
        if (route != Route::transactionPooler)
            QCOMPARE(TaskWait::wait(adapter->execute(settings)), (RowList{{expected}}));
        QVERIFY(backendPid(adapter) != pid);
    }
};

QTEST_GUILESS_MAIN(TestPostgreSQLAdapterSettings)
#include "tst_postgresqladapter_settings.moc"
