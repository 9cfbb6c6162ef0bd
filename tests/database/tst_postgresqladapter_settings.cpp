// The database's and the role's own settings on a real server: a row's key
// read as text names that row and no other whatever they say about output,
// and typed dates are read in their date order while the adapter still
// prints dates in ISO form.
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

} // namespace

class TestPostgreSQLAdapterSettings : public QObject {
    Q_OBJECT

private:
    // A new database with `settings` ("SET name = value" clauses, for the
    // database and then for the role in it) and `sql` run in it, and an
    // adapter connected to it.
    // With `pooled`, the adapter connects through the connection pooler in
    // front of the cluster.
    std::pair<QString, std::shared_ptr<PostgreSQLAdapter>> databaseWith(const QStringList &databaseSettings,
                                                                        const QStringList &roleSettings, const QString &sql,
                                                                        bool pooled = false)
    {
        const QString db = TestServer::createDatabase(QStringLiteral("adapter_settings"));
        for (const QString &setting : databaseSettings)
            TestServer::exec(db, alterDatabase(db, false) + QLatin1Char(' ') + setting);
        for (const QString &setting : roleSettings)
            TestServer::exec(db, alterDatabase(db, true) + QLatin1Char(' ') + setting);
        if (!sql.isEmpty())
            TestServer::exec(db, sql);
        ConnectionConfig config = TestServer::config(db);
        if (pooled)
            config.port = qEnvironmentVariableIntValue("TARNEL_TEST_PGBOUNCER_PORT");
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

    // Adds the data row `name` twice: connected to the cluster directly,
    // and through the connection pooler in front of it.
    static QTestData &bothWays(const char *name, bool pooled)
    {
        return QTest::addRow("%s%s", name, pooled ? " (through the pooler)" : "") << pooled;
    }

private slots:
    void initTestCase()
    {
        TARNEL_REQUIRE_SERVER();
        QVERIFY2(qEnvironmentVariableIntValue("TARNEL_TEST_PGBOUNCER_PORT") > 0,
                 "No connection pooler: run the tests through scripts/with-test-cluster.");
    }

    // Table k holds two rows, 'first' and 'second', whose keys a lossy
    // setting could print alike.
    void keyTextNamesItsOwnRow_data()
    {
        QTest::addColumn<bool>("pooled");
        QTest::addColumn<QStringList>("databaseSettings");
        QTest::addColumn<QStringList>("roleSettings");
        QTest::addColumn<QString>("table");
        for (const bool pooled : {false, true}) {
            bothWays("float8, extra_float_digits 0 for the database", pooled)
                << QStringList{"SET extra_float_digits = 0"} << QStringList{}
                << "CREATE TABLE k (id float8 PRIMARY KEY, v text);"
                   "INSERT INTO k VALUES (0.3, 'first'), (0.1::float8 + 0.2::float8, 'second')";
            bothWays("real, extra_float_digits -3 for the role", pooled)
                << QStringList{"SET extra_float_digits = 2"} << QStringList{"SET extra_float_digits = -3"}
                << "CREATE TABLE k (id real PRIMARY KEY, v text);"
                   "INSERT INTO k VALUES ('0.3'::real, 'first'), ('0.30000004'::real, 'second')";
            bothWays("(float8, text) key", pooled)
                << QStringList{"SET extra_float_digits = 0"} << QStringList{}
                << "CREATE TABLE k (a float8, b text, v text, PRIMARY KEY (a, b));"
                   "INSERT INTO k VALUES (0.3, 'x', 'first'), (0.1::float8 + 0.2::float8, 'x', 'second')";
            bothWays("float8[] key", pooled)
                << QStringList{"SET extra_float_digits = 0"} << QStringList{}
                << "CREATE TABLE k (id float8[] PRIMARY KEY, v text);"
                   "INSERT INTO k VALUES (ARRAY[0.3::float8], 'first'), (ARRAY[0.1::float8 + 0.2::float8], 'second')";
            bothWays("text[] with a NULL element, array_nulls off", pooled)
                << QStringList{"SET array_nulls = off"} << QStringList{}
                << "CREATE TABLE k (id text[] PRIMARY KEY, v text);"
                   "INSERT INTO k VALUES ('{\"NULL\"}', 'first'), (ARRAY[NULL::text], 'second')";
            // Printed with the offset of the database's time zone, which
            // reads back as the same instant: the time zone is left as it is.
            bothWays("timestamptz in the hour a clock goes back", pooled)
                << QStringList{"SET TimeZone = 'Europe/Berlin'", "SET DateStyle = 'SQL, DMY'"} << QStringList{}
                << "CREATE TABLE k (id timestamptz PRIMARY KEY, v text);"
                   "INSERT INTO k VALUES ('2024-10-27 00:30:00+00', 'first'), ('2024-10-27 01:30:00+00', 'second')";
            bothWays("interval, IntervalStyle sql_standard", pooled)
                << QStringList{"SET IntervalStyle = sql_standard"} << QStringList{}
                << "CREATE TABLE k (id interval PRIMARY KEY, v text);"
                   "INSERT INTO k VALUES ('-1 day +2:03:04', 'first'), ('-1 day -2:03:04', 'second')";
            bothWays("bytea, bytea_output escape", pooled)
                << QStringList{"SET bytea_output = escape"} << QStringList{}
                << "CREATE TABLE k (id bytea PRIMARY KEY, v text);"
                   "INSERT INTO k VALUES ('\\x5c3030', 'first'), ('\\x00', 'second')";
        }
    }
    void keyTextNamesItsOwnRow()
    {
        QFETCH(bool, pooled);
        QFETCH(QStringList, databaseSettings);
        QFETCH(QStringList, roleSettings);
        QFETCH(QString, table);
        const auto [db, adapter] = databaseWith(databaseSettings, roleSettings, table, pooled);
        const QList<ColumnSchema> columns = columnsOf(TaskWait::wait(adapter->fetchSchema(db)), QStringLiteral("k"));
        QStringList names;
        QStringList keys;
        for (const ColumnSchema &column : columns) {
            names.append(column.name);
            if (column.isPrimaryKey)
                keys.append(column.name);
        }
        const RowList rows =
            TaskWait::wait(adapter->fetchRows(QStringLiteral("k"), names, 10, 0, std::nullopt, std::nullopt, true, keys))
                .toRows();
        QCOMPARE(rows.size(), 2);
        const qsizetype valueAt = names.indexOf(QStringLiteral("v"));
        const RowValues second = rows[0].value(valueAt) == QStringLiteral("second") ? rows[0] : rows[1];
        QCOMPARE(second.value(valueAt), QStringLiteral("second"));

        RowValues edited = second;
        edited[valueAt] = QStringLiteral("edited");
        TaskWait::wait(adapter->updateRow(QStringLiteral("k"), columns, second, edited));
        const QString values = QStringLiteral("SELECT string_agg(v, ',' ORDER BY v) FROM k");
        QCOMPARE(TestServer::query(db, values), QStringList{QStringLiteral("edited,first")});

        TaskWait::wait(adapter->deleteRow(QStringLiteral("k"), columns, edited));
        QCOMPARE(TestServer::query(db, values), QStringList{QStringLiteral("first")});
    }

    // The date order of the database or the role decides how typed dates
    // read, as it does for psql on that database; dates still print in ISO
    // form.
    void typedDatesReadInTheDatabasesOrder_data()
    {
        QTest::addColumn<bool>("pooled");
        QTest::addColumn<QStringList>("databaseSettings");
        QTest::addColumn<QStringList>("roleSettings");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        const QString dayMonth = QStringLiteral("01/02/2024");
        for (const bool pooled : {false, true}) {
            bothWays("ISO, DMY", pooled) << QStringList{"SET DateStyle = 'ISO, DMY'"} << QStringList{} << dayMonth << "2024-02-01";
            bothWays("SQL, DMY", pooled) << QStringList{"SET DateStyle = 'SQL, DMY'"} << QStringList{} << dayMonth << "2024-02-01";
            bothWays("German", pooled) << QStringList{"SET DateStyle = 'German'"} << QStringList{} << dayMonth << "2024-02-01";
            bothWays("ISO, YMD", pooled) << QStringList{"SET DateStyle = 'ISO, YMD'"} << QStringList{} << "24/02/01" << "2024-02-01";
            bothWays("ISO, MDY", pooled) << QStringList{"SET DateStyle = 'ISO, MDY'"} << QStringList{} << dayMonth << "2024-01-02";
            bothWays("DMY for the role in an MDY database", pooled)
                << QStringList{"SET DateStyle = 'ISO, MDY'"} << QStringList{"SET DateStyle = 'Postgres, DMY'"} << dayMonth
                << "2024-02-01";
        }
    }
    void typedDatesReadInTheDatabasesOrder()
    {
        QFETCH(bool, pooled);
        QFETCH(QStringList, databaseSettings);
        QFETCH(QStringList, roleSettings);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const auto [db, adapter] = databaseWith(
            databaseSettings, roleSettings,
            QStringLiteral("CREATE TABLE d (id integer PRIMARY KEY, day date, at timestamp);"
                           "INSERT INTO d VALUES (1, '2000-01-01', '2000-01-01 10:00')"),
            pooled);
        // What psql on this database makes of the typed text.
        QCOMPARE(TestServer::query(db, QStringLiteral("SELECT to_char('%1'::date, 'YYYY-MM-DD')").arg(typed)),
                 QStringList{expected});
        const QList<ColumnSchema> columns = columnsOf(TaskWait::wait(adapter->fetchSchema(db)), QStringLiteral("d"));
        TaskWait::wait(adapter->updateRow(QStringLiteral("d"), columns,
                                          {QStringLiteral("1"), QStringLiteral("2000-01-01"), QStringLiteral("2000-01-01 10:00:00")},
                                          {QStringLiteral("1"), typed, typed + QStringLiteral(" 10:00")}));
        TaskWait::wait(adapter->insertRow(QStringLiteral("d"), columns, {QStringLiteral("2"), typed, typed}));
        TaskWait::wait(adapter->insertRow(QStringLiteral("d"), columns,
                                          {QStringLiteral("3"), QStringLiteral("2024-01-15"), QStringLiteral("2024-01-15")}));

        const QStringList names = {QStringLiteral("id"), QStringLiteral("day"), QStringLiteral("at")};
        const QString where = QStringLiteral("\"day\" >= '%1'").arg(typed);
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
        QTest::addColumn<bool>("pooled");
        QTest::addColumn<bool>("remove");
        for (const bool pooled : {false, true}) {
            bothWays("save", pooled) << false;
            bothWays("delete", pooled) << true;
        }
    }
    void keyTextHoldsAcrossReconnecting()
    {
        QFETCH(bool, pooled);
        QFETCH(bool, remove);
        const auto [db, adapter] = databaseWith(
            {QStringLiteral("SET IntervalStyle = sql_standard"), QStringLiteral("SET DateStyle = 'SQL, DMY'"),
             QStringLiteral("SET TimeZone = 'Asia/Kolkata'"), QStringLiteral("SET bytea_output = escape"),
             QStringLiteral("SET search_path = public, pg_catalog"), QStringLiteral("SET extra_float_digits = 0")},
            {},
            QStringLiteral("CREATE TABLE k (id interval PRIMARY KEY, v text);"
                           "INSERT INTO k VALUES ('-3 days -04:05:06.789', 'first'), ('-3 days +04:05:06.789', 'second')"),
            pooled);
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
        TestServer::exec(db, QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
        // The first statement may be the one that finds the connection gone.
        try {
            TaskWait::wait(adapter->execute(QStringLiteral("SELECT 1")));
        } catch (const std::exception &) {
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
        QCOMPARE(TaskWait::wait(adapter->execute(settings)), (RowList{{expected}}));
        QVERIFY(backendPid(adapter) != pid);
    }
};

QTEST_GUILESS_MAIN(TestPostgreSQLAdapterSettings)
#include "tst_postgresqladapter_settings.moc"
