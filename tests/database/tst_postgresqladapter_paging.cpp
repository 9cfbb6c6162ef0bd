// Pages and filters of PostgreSQLAdapter::fetchRows against a real server:
// pages neither overlap nor skip rows whatever the sort, with a key or not,
// a changed row keeps its place, and every column can be sorted.
#include "FailureText.h"
#include "TaskWait.h"
#include "TestServer.h"
#include "database/PostgreSQLAdapter.h"
#include "database/UserFacingError.h"

#include <QSet>
#include <QTest>

namespace {

// Fixture used by most tests. orders has ids 1..300, and status cycles through five values via g %
// 5 + 1. lines has 90 rows under a two-column key (order_id = g / 3 gives 0..29, line = g % 3).
// shapes has types without an ordering of their own. There are keyless tables with 400 rows each:
// plain, inherited and partitioned. kin_parent's ids 1..1000 repeat in the table inheriting from
// it.
const char *fixtureSql = R"SQL(
CREATE TABLE orders (id integer PRIMARY KEY, status text NOT NULL, note text);
INSERT INTO orders SELECT g, (ARRAY['new', 'paid', 'sent', 'done', 'void'])[g % 5 + 1], 'n' || g
    FROM generate_series(1, 300) g;
CREATE TABLE lines (order_id integer, line integer, qty integer, PRIMARY KEY (line, order_id));
INSERT INTO lines SELECT g / 3, g % 3, g % 2 FROM generate_series(0, 89) g;
CREATE TABLE shapes (id integer PRIMARY KEY, doc json, markup xml, spot point, docs json[]);
INSERT INTO shapes VALUES
    (1, '{"b": 1}', '<b/>', '(2,1)', '{"[2]"}'),
    (2, '{"a": 2}', '<c/>', '(1,2)', NULL),
    (3, NULL, '<a/>', '(1,1)', '{"[1]", "[3]"}');
CREATE TABLE loose (n integer, grp integer);
INSERT INTO loose SELECT g, g % 3 FROM generate_series(1, 400) g;
CREATE TABLE loose_parent (n integer, grp integer);
CREATE TABLE loose_child () INHERITS (loose_parent);
INSERT INTO loose_parent SELECT g, g % 3 FROM generate_series(1, 200) g;
INSERT INTO loose_child SELECT g, g % 3 FROM generate_series(201, 400) g;
CREATE TABLE loose_parted (n integer, grp integer) PARTITION BY RANGE (n);
CREATE TABLE loose_parted_low PARTITION OF loose_parted FOR VALUES FROM (1) TO (201);
CREATE TABLE loose_parted_high PARTITION OF loose_parted FOR VALUES FROM (201) TO (401);
INSERT INTO loose_parted SELECT g, g % 3 FROM generate_series(1, 400) g;
CREATE TABLE kin_parent (id integer PRIMARY KEY, grp integer, origin text);
CREATE TABLE kin_child () INHERITS (kin_parent);
INSERT INTO kin_parent SELECT g, g % 3, 'parent' FROM generate_series(0, 1000) g;
INSERT INTO kin_child SELECT g, g % 3, 'child' FROM generate_series(1, 1000) g;
)SQL";

// Tables without a key, each larger than a quarter of the server's shared
// buffers (in blocks, %1): a scan of such a table may start where another
// session's scan of it is. One row per block (fillfactor 10 and rows of
// 1 KB) keeps the row count small.
const char *largeFixtureSql = R"SQL(
CREATE TABLE big_loose (n integer, grp integer, pad text) WITH (fillfactor = 10);
INSERT INTO big_loose SELECT g, g % 3, repeat('x', 1000) FROM generate_series(1, %1) g;
CREATE TABLE big_parent (n integer, grp integer, pad text) WITH (fillfactor = 10);
CREATE TABLE big_child () INHERITS (big_parent);
INSERT INTO big_parent SELECT g, g % 3, repeat('x', 1000) FROM generate_series(1, %1) g;
INSERT INTO big_child SELECT g, g % 3, 'child' FROM generate_series(%1 + 1, %1 + 1000) g;
CREATE TABLE big_parted (n integer, grp integer, pad text) PARTITION BY RANGE (n);
CREATE TABLE big_parted_low PARTITION OF big_parted FOR VALUES FROM (1) TO (%1 + 1) WITH (fillfactor = 10);
CREATE TABLE big_parted_high PARTITION OF big_parted FOR VALUES FROM (%1 + 1) TO (MAXVALUE);
INSERT INTO big_parted SELECT g, g % 3, repeat('x', 1000) FROM generate_series(1, %1) g;
INSERT INTO big_parted SELECT g, g % 3, 'high' FROM generate_series(%1 + 1, %1 + 1000) g;
ANALYZE;
)SQL";

// First cell of each row, with NULL as "<null>", for comparing single-column pages.
QStringList firstCells(const RowList &rows)
{
    QStringList cells;
    for (const RowValues &row : rows)
        cells.append(row.value(0).value_or(QStringLiteral("<null>")));
    return cells;
}

} // namespace

class TestPostgreSQLAdapterPaging : public QObject {
    Q_OBJECT

private:
    // Database created once by initTestCase, holding every fixture table.
    QString m_db;
    // One connected adapter shared by all test functions. Whatever it keeps between reads carries
    // from one test to the next.
    std::shared_ptr<PostgreSQLAdapter> m_adapter;

    // Reads page number index of limit rows, at offset index * limit. The multiplication is
    // widened to qint64 first. For example, limit 1 with index 2 reads offset 2, the third row.
    QStringList page(const QString &table, const QStringList &columns, int limit, int index,
                     std::optional<QString> orderBy, bool ascending, const QStringList &keys,
                     std::optional<QString> where = std::nullopt)
    {
        return firstCells(TaskWait::wait(
            m_adapter->fetchRows(table, columns, limit, qint64(index) * limit, where, orderBy, ascending, keys)).toRows());
    }

private slots:
    void initTestCase()
    {
        TARNEL_REQUIRE_SERVER();
        // The order matters: the database, then its fixture, then the adapter connected to it.
        // Every later test assumes all three.
        m_db = TestServer::createDatabase(QStringLiteral("adapter_paging"));
        TestServer::exec(m_db, QString::fromUtf8(fixtureSql));
        m_adapter = std::make_shared<PostgreSQLAdapter>(TestServer::config(m_db));
        TaskWait::wait(m_adapter->connect(TestServer::password()));
    }

    // Every row straight from the server, each as its identity columns joined by '/' through
    // concat_ws. This is the same shape pagedRows builds from the adapter's pages.
    QStringList everyRow(const QString &table, const QStringList &identity)
    {
        const QString rowText = QStringLiteral("concat_ws('/', %1)").arg(identity.join(QStringLiteral(", ")));
        return TestServer::query(m_db, QStringLiteral("SELECT %1 FROM %2").arg(rowText, table));
    }

    // Every row of the table, page after page, as its identity's cells
    // joined by '/'.
    QStringList pagedRows(const QString &table, const QStringList &identity, const QStringList &keys,
                          const std::optional<QString> &orderBy, bool ascending, int limit, qsizetype total)
    {
        QStringList seen;
        // Reads pages until their offsets cover total. For example, 400 rows at 7 a page take
        // indices 0 to 57, since 57 * 7 = 399 is still below 400. A NULL cell is joined as an
        // empty string.
        for (int index = 0; index * limit < total; ++index) {
            const RowList rows = TaskWait::wait(
                m_adapter->fetchRows(table, identity, limit, qint64(index) * limit, std::nullopt, orderBy, ascending, keys)).toRows();
            for (const RowValues &row : rows) {
                QStringList cells;
                for (const CellValue &cell : row)
                    cells.append(cell.value_or(QString()));
                seen.append(cells.join(QLatin1Char('/')));
            }
        }
        return seen;
    }

    void pagesHoldEveryRowOnce_data()
    {
        QTest::addColumn<QString>("table");
        // Columns that tell the rows apart, and the key the adapter is told.
        QTest::addColumn<QStringList>("identity");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<std::optional<QString>>("orderBy");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<int>("limit");
        // Keyed rows use the key columns both as the identity and as the key the adapter is told.
        // A null orderBy means an unsorted read.
        const auto keyed = [](const char *name, const char *table, const QStringList &keys, const char *orderBy,
                              bool ascending, int limit) {
            QTest::newRow(name) << table << keys << keys
                                << (orderBy ? std::optional<QString>(QString::fromLatin1(orderBy)) : std::nullopt)
                                << ascending << limit;
        };
        // Keyless rows identify rows by n, unique in each keyless fixture table, and tell the
        // adapter no key. Seven rows a page splits the 400 rows over many page edges.
        const auto keyless = [](const char *name, const char *table, const char *orderBy, bool ascending) {
            QTest::newRow(name) << table << QStringList{"n"} << QStringList{}
                                << (orderBy ? std::optional<QString>(QString::fromLatin1(orderBy)) : std::nullopt)
                                << ascending << 7;
        };
        // Every sorted case runs in both directions, and its row name is suffixed with the
        // direction.
        for (bool ascending : {true, false}) {
            const QByteArray direction = ascending ? ", ascending" : ", descending";
            const auto name = [&direction](const char *text) { return QByteArray(text).append(direction); };
            keyed(name("by a five-valued column"), "orders", {"id"}, "status", ascending, 100);
            // With limit 1, each of the three shapes rows, one with a NULL doc, is a page of its
            // own.
            keyed(name("by a column with NULLs"), "shapes", {"id"}, "doc", ascending, 1);
            keyed(name("by a key column"), "orders", {"id"}, "id", ascending, 100);
            keyed(name("two-column key, by a two-valued column"), "lines", {"line", "order_id"}, "qty", ascending, 7);
            keyless(name("no key, by a three-valued column"), "loose", "grp", ascending);
            keyless(name("no key, inherited rows, by a three-valued column"), "loose_parent", "grp", ascending);
            keyless(name("no key, partitioned, by a three-valued column"), "loose_parted", "grp", ascending);
            // The parent's key does not cover the rows of the table that
            // inherits from it: every id but 0 is there twice, and the twins
            // sit across the pages' edges.
            QTest::newRow(name("key of an inheritance parent, by a three-valued column"))
                << "kin_parent" << QStringList{"id", "origin"} << QStringList{"id"} << std::optional<QString>("grp")
                << ascending << 100;
        }
        // The identity includes origin because id alone repeats between parent and child rows.
        QTest::newRow("key of an inheritance parent, without a sort")
            << "kin_parent" << QStringList{"id", "origin"} << QStringList{"id"} << std::optional<QString>() << true
            << 100;
        keyed("without a sort", "orders", {"id"}, nullptr, true, 100);
        keyed("two-column key, without a sort", "lines", {"line", "order_id"}, nullptr, true, 7);
        keyless("no key, without a sort", "loose", nullptr, true);
        keyless("no key, inherited rows, without a sort", "loose_parent", nullptr, true);
        keyless("no key, partitioned, without a sort", "loose_parted", nullptr, true);
    }
    void pagesHoldEveryRowOnce()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, identity);
        QFETCH(QStringList, keys);
        QFETCH(std::optional<QString>, orderBy);
        QFETCH(bool, ascending);
        QFETCH(int, limit);
        const QStringList all = everyRow(table, identity);
        const QStringList seen = pagedRows(table, identity, keys, orderBy, ascending, limit, all.size());
        // Size and set together: a repeat without a skip shows in the size, and a repeat that
        // hides a skipped row shows in the set.
        QCOMPARE(seen.size(), all.size());
        QCOMPARE(QSet<QString>(seen.begin(), seen.end()), QSet<QString>(all.begin(), all.end()));
    }

    // Another session's scan, held in the middle of the table by a cursor,
    // is where a new scan of the table would start if it joined it.
    void pagesHoldEveryRowOnceWhileAnotherSessionScans_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<std::optional<QString>>("orderBy");
        const std::optional<QString> unsorted;
        const std::optional<QString> byGroup(QStringLiteral("grp"));
        QTest::newRow("plain, without a sort") << "big_loose" << "big_loose" << unsorted;
        QTest::newRow("plain, by a three-valued column") << "big_loose" << "big_loose" << byGroup;
        QTest::newRow("inherited rows, without a sort") << "big_parent" << "big_parent" << unsorted;
        QTest::newRow("inherited rows, by a three-valued column") << "big_parent" << "big_parent" << byGroup;
        QTest::newRow("partitioned, without a sort") << "big_parted" << "big_parted_low" << unsorted;
        QTest::newRow("partitioned, by a three-valued column") << "big_parted" << "big_parted_low" << byGroup;
    }
    void pagesHoldEveryRowOnceWhileAnotherSessionScans()
    {
        QFETCH(QString, table);
        QFETCH(QString, scanned);
        QFETCH(std::optional<QString>, orderBy);
        // A quarter of shared_buffers, in blocks, and some to spare.
        static const qint64 blocks = [this] {
            const qint64 sharedBlocks = TestServer::query(m_db, QStringLiteral("SELECT setting FROM pg_settings "
                                                                               "WHERE name = 'shared_buffers'"))
                                            .value(0)
                                            .toLongLong();
            const qint64 count = sharedBlocks / 4 + 512;
            TestServer::exec(m_db, QString::fromUtf8(largeFixtureSql).arg(count));
            return count;
        }();
        // Confirms the scanned relation really spans at least that many blocks. For the
        // partitioned case the scanned table is the low partition, because a partitioned parent
        // holds no data of its own.
        QVERIFY(TestServer::query(m_db, QStringLiteral("SELECT pg_relation_size('%1') / current_setting('block_size')::int")
                                            .arg(scanned))
                    .value(0)
                    .toLongLong()
                >= blocks);

        auto scanner = std::make_shared<PostgreSQLAdapter>(TestServer::config(m_db));
        TaskWait::wait(scanner->connect(TestServer::password()));
        // In a second session, a cursor inside a transaction is moved halfway through the table.
        // That session's scan stays paused mid-table while the pages are read.
        TaskWait::wait(scanner->execute(QStringLiteral("BEGIN")));
        TaskWait::wait(scanner->execute(QStringLiteral("DECLARE scan NO SCROLL CURSOR FOR SELECT n FROM %1").arg(scanned)));
        TaskWait::wait(scanner->execute(QStringLiteral("MOVE %1 IN scan").arg(blocks / 2)));

        const QStringList identity{QStringLiteral("n")};
        const QStringList all = everyRow(table, identity);
        // No key, ascending order, 500 rows a page.
        const QStringList seen = pagedRows(table, identity, {}, orderBy, true, 500, all.size());
        // The transaction ends before the checks, which return early on a mismatch.
        TaskWait::wait(scanner->execute(QStringLiteral("ROLLBACK")));
        QCOMPARE(seen.size(), all.size());
        QCOMPARE(QSet<QString>(seen.begin(), seen.end()), QSet<QString>(all.begin(), all.end()));
    }

    void settingsEndWithTheRead()
    {
        // Settings a paged read might change for its own use. They must read the same right after
        // a page as before it.
        const QString settingsNow = QStringLiteral(
            "SELECT current_setting('synchronize_seqscans'), current_setting('max_parallel_workers_per_gather'),"
            " current_setting('jit'), current_setting('enable_indexscan'), current_setting('enable_indexonlyscan')");
        const RowValues before = TaskWait::wait(m_adapter->execute(settingsNow)).value(0);
        // Alone, and inside a transaction the session opened itself, which
        // stays open.
        for (bool inTransaction : {false, true}) {
            if (inTransaction) {
                TaskWait::wait(m_adapter->execute(QStringLiteral("BEGIN")));
                // The table created in the session's own transaction shows the transaction
                // survived the read: after COMMIT it exists and is empty.
                TaskWait::wait(m_adapter->execute(QStringLiteral("CREATE TABLE kept (n integer)")));
            }
            // Unsorted and keyless, the first two rows of loose are 1 and 2.
            QCOMPARE(page(QStringLiteral("loose"), {QStringLiteral("n")}, 2, 0, std::nullopt, true, {}),
                     (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
            QCOMPARE(TaskWait::wait(m_adapter->execute(settingsNow)).value(0), before);
            if (inTransaction) {
                TaskWait::wait(m_adapter->execute(QStringLiteral("COMMIT")));
                QCOMPARE(TestServer::query(m_db, QStringLiteral("SELECT count(*) FROM kept")), QStringList{"0"});
                TestServer::exec(m_db, QStringLiteral("DROP TABLE kept"));
            }
        }
    }

    void rowsSharingAnInheritedKeyAreNeitherChangedNorDeleted()
    {
        // id 5 is a row of the parent and a row of the table inheriting
        // from it: the key alone names both, and neither is touched.
        const QList<ColumnSchema> columns{ColumnSchema{QStringLiteral("id"), QStringLiteral("integer"), true, false},
                                          ColumnSchema{QStringLiteral("grp"), QStringLiteral("integer")},
                                          ColumnSchema{QStringLiteral("origin"), QStringLiteral("text")}};
        const RowValues row{QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("parent")};
        const RowValues edited{QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("edited")};
        // id 5 exists both in kin_parent and in kin_child, so the key matches 2 rows and both
        // update and delete are refused.
        const QString refused = QStringLiteral("Query failed: The primary key values match 2 rows, so nothing was changed.");
        QCOMPARE(failureText(m_adapter->updateRow(QStringLiteral("kin_parent"), columns, row, edited)), refused);
        QCOMPARE(failureText(m_adapter->deleteRow(QStringLiteral("kin_parent"), columns, row)), refused);
        // Both rows are still there with their original origin values.
        QCOMPARE(TestServer::query(m_db, QStringLiteral("SELECT origin FROM kin_parent WHERE id = 5 ORDER BY origin")),
                 (QStringList{QStringLiteral("child"), QStringLiteral("parent")}));
    }

    // The table's pages were read while nothing inherited from it; then
    // another session makes a table inherit from it whose rows repeat the
    // table's keys. Every read from then on (the next pages, a Refresh)
    // holds every row once, the twins too, also where a sort has ties.
    void pagesHoldEveryRowOnceAfterATableComesToInherit_data()
    {
        QTest::addColumn<std::optional<QString>>("orderBy");
        QTest::addColumn<bool>("ascending");
        QTest::newRow("by a three-valued column, ascending") << std::optional<QString>("grp") << true;
        QTest::newRow("by a three-valued column, descending") << std::optional<QString>("grp") << false;
        QTest::newRow("without a sort") << std::optional<QString>() << true;
    }
    void pagesHoldEveryRowOnceAfterATableComesToInherit()
    {
        QFETCH(std::optional<QString>, orderBy);
        QFETCH(bool, ascending);
        // Dropping any earlier copy first lets each data row start from a table without heirs,
        // even if a previous row failed before reaching its own DROP.
        TestServer::exec(m_db, QStringLiteral("DROP TABLE IF EXISTS heir_parent CASCADE;"
                                              "CREATE TABLE heir_parent (id integer PRIMARY KEY, grp integer, origin text);"
                                              "INSERT INTO heir_parent SELECT g, g % 3, 'parent' FROM generate_series(0, 1000) g"));
        const QStringList identity{QStringLiteral("id"), QStringLiteral("origin")};
        const QStringList keys{QStringLiteral("id")};
        const QString table = QStringLiteral("heir_parent");
        // All 1001 rows (ids 0..1000) are read in 100-row pages while nothing inherits from the
        // table.
        QCOMPARE(pagedRows(table, identity, keys, orderBy, ascending, 100, 1001).size(), 1001);

        // Made through TestServer, a session separate from the adapter's.
        TestServer::exec(m_db, QStringLiteral("CREATE TABLE heir_child () INHERITS (heir_parent);"
                                              "INSERT INTO heir_child SELECT g, g % 3, 'child' FROM generate_series(1, 1000) g"));
        const QStringList all = everyRow(table, identity);
        // 1001 parent rows plus 1000 child rows.
        QCOMPARE(all.size(), 2001);
        // Two complete reads: the first follows the change, and the second repeats it as a Refresh
        // would.
        for (int read = 0; read < 2; ++read) {
            const QStringList seen = pagedRows(table, identity, keys, orderBy, ascending, 100, all.size());
            QCOMPARE(seen.size(), all.size());
            QCOMPARE(QSet<QString>(seen.begin(), seen.end()), QSet<QString>(all.begin(), all.end()));
        }
        TestServer::exec(m_db, QStringLiteral("DROP TABLE heir_parent CASCADE"));
    }

    void everyColumnCanBeSorted_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("ids");
        // Types without an ordering of their own sort by their text form.
        QTest::newRow("json") << "doc" << true << QStringList{"2", "1", "3"};
        QTest::newRow("json, descending") << "doc" << false << QStringList{"1", "2", "3"};
        // '<a/>', '<b/>' and '<c/>' belong to ids 3, 1 and 2.
        QTest::newRow("xml") << "markup" << true << QStringList{"3", "1", "2"};
        // '(1,1)', '(1,2)' and '(2,1)' belong to ids 3, 2 and 1.
        QTest::newRow("point") << "spot" << true << QStringList{"3", "2", "1"};
        // id 3's array text starts {"[1]" and id 1's starts {"[2]", so 3 precedes 1. id 2's NULL
        // array comes last.
        QTest::newRow("json[]") << "docs" << true << QStringList{"3", "1", "2"};
    }
    void everyColumnCanBeSorted()
    {
        QFETCH(QString, column);
        QFETCH(bool, ascending);
        QFETCH(QStringList, ids);
        const QStringList keys = {QStringLiteral("id")};
        QCOMPARE(page(QStringLiteral("shapes"), {QStringLiteral("id")}, 10, 0, column, ascending, keys), ids);
        // Later pages of the same sort, and a sort without the table's key.
        QCOMPARE(page(QStringLiteral("shapes"), {QStringLiteral("id")}, 1, 2, column, ascending, keys), ids.mid(2));
        // The same order must come out when the adapter is told no key.
        QCOMPARE(page(QStringLiteral("shapes"), {QStringLiteral("id")}, 10, 0, column, ascending, {}), ids);
    }

    void sortByTextEndsWithTheColumn()
    {
        // Learnt from a json column, forgotten once the schema is read again.
        TestServer::exec(m_db, QStringLiteral("CREATE TABLE swapped (v json); INSERT INTO swapped VALUES ('1'), ('2'), ('10')"));
        QCOMPARE(page(QStringLiteral("swapped"), {QStringLiteral("v")}, 10, 0, QStringLiteral("v"), true, {}),
                 (QStringList{"1", "10", "2"}));
        TestServer::exec(m_db, QStringLiteral("DROP TABLE swapped; CREATE TABLE swapped (v integer);"
                                              "INSERT INTO swapped VALUES (1), (2), (10)"));
        // Reading the schema again is what the test relies on for the text sort to be dropped. The
        // integer column then sorts numerically: 1, 2, 10.
        TaskWait::wait(m_adapter->fetchSchema(m_db));
        QCOMPARE(page(QStringLiteral("swapped"), {QStringLiteral("v")}, 10, 0, QStringLiteral("v"), true, {}),
                 (QStringList{"1", "2", "10"}));
        TestServer::exec(m_db, QStringLiteral("DROP TABLE swapped"));
    }

    void filterErrorsAreNotTakenForSortErrors()
    {
        // A filter the server cannot apply fails as itself, sorted or not.
        const QString where = QStringLiteral("\"doc\" > '1'");
        for (const QString &column : {QStringLiteral("id"), QStringLiteral("doc")}) {
            QString text;
            try {
                // If page does not throw, text stays empty and the check below fails.
                page(QStringLiteral("shapes"), {QStringLiteral("id")}, 10, 0, column, true, {QStringLiteral("id")}, where);
            } catch (const std::exception &error) {
                text = userFacingDescription(error);
            }
            QVERIFY2(text.contains(QLatin1String("operator does not exist: json > unknown")), qPrintable(text));
        }
        // Sorting by id is still by number afterwards.
        QCOMPARE(page(QStringLiteral("orders"), {QStringLiteral("id")}, 2, 0, QStringLiteral("id"), false, {}),
                 (QStringList{QStringLiteral("300"), QStringLiteral("299")}));
    }
};

QTEST_GUILESS_MAIN(TestPostgreSQLAdapterPaging)
#include "tst_postgresqladapter_paging.moc"
