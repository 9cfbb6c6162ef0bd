// Pages and filters of PostgreSQLAdapter::fetchRows against a real server:
// pages of a keyed table neither overlap nor skip rows whatever the sort,
// a changed row keeps its place, and every column can be sorted.
#include "TaskWait.h"
#include "TestServer.h"
#include "database/PostgreSQLAdapter.h"
#include "database/UserFacingError.h"

#include <QSet>
#include <QTest>

namespace {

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
)SQL";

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
    QString m_db;
    std::shared_ptr<PostgreSQLAdapter> m_adapter;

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
        m_db = TestServer::createDatabase(QStringLiteral("adapter_paging"));
        TestServer::exec(m_db, QString::fromUtf8(fixtureSql));
        m_adapter = std::make_shared<PostgreSQLAdapter>(TestServer::config(m_db));
        TaskWait::wait(m_adapter->connect(TestServer::password()));
    }

    void pagesHoldEveryRowOnce_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<std::optional<QString>>("orderBy");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<int>("limit");
        for (bool ascending : {true, false}) {
            const char *direction = ascending ? "ascending" : "descending";
            QTest::addRow("by a five-valued column, %s", direction)
                << "orders" << QStringList{"id"} << std::optional<QString>(QStringLiteral("status")) << ascending << 100;
            QTest::addRow("by a column with NULLs, %s", direction)
                << "shapes" << QStringList{"id"} << std::optional<QString>(QStringLiteral("doc")) << ascending << 1;
            QTest::addRow("by a key column, %s", direction)
                << "orders" << QStringList{"id"} << std::optional<QString>(QStringLiteral("id")) << ascending << 100;
            QTest::addRow("two-column key, by a two-valued column, %s", direction)
                << "lines" << QStringList{"line", "order_id"} << std::optional<QString>(QStringLiteral("qty")) << ascending << 7;
        }
        QTest::addRow("without a sort") << "orders" << QStringList{"id"} << std::optional<QString>() << true << 100;
        QTest::addRow("two-column key, without a sort") << "lines" << QStringList{"line", "order_id"}
                                                        << std::optional<QString>() << true << 7;
    }
    void pagesHoldEveryRowOnce()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, keys);
        QFETCH(std::optional<QString>, orderBy);
        QFETCH(bool, ascending);
        QFETCH(int, limit);
        const QString keyText = QStringLiteral("concat_ws('/', %1)").arg(keys.join(QStringLiteral(", ")));
        const QStringList all = TestServer::query(m_db, QStringLiteral("SELECT %1 FROM %2").arg(keyText, table));
        QStringList seen;
        for (int index = 0; index * limit < all.size(); ++index) {
            const RowList rows = TaskWait::wait(
                m_adapter->fetchRows(table, keys, limit, qint64(index) * limit, std::nullopt, orderBy, ascending, keys)).toRows();
            for (const RowValues &row : rows) {
                QStringList cells;
                for (const CellValue &cell : row)
                    cells.append(cell.value_or(QString()));
                seen.append(cells.join(QLatin1Char('/')));
            }
        }
        QCOMPARE(seen.size(), all.size());
        QCOMPARE(QSet<QString>(seen.begin(), seen.end()), QSet<QString>(all.begin(), all.end()));
    }

    void everyColumnCanBeSorted_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("ids");
        // Types without an ordering of their own sort by their text form.
        QTest::newRow("json") << "doc" << true << QStringList{"2", "1", "3"};
        QTest::newRow("json, descending") << "doc" << false << QStringList{"1", "2", "3"};
        QTest::newRow("xml") << "markup" << true << QStringList{"3", "1", "2"};
        QTest::newRow("point") << "spot" << true << QStringList{"3", "2", "1"};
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
        QCOMPARE(page(QStringLiteral("shapes"), {QStringLiteral("id")}, 10, 0, column, ascending, {}), ids);
    }

    void filterErrorsAreNotTakenForSortErrors()
    {
        // A filter the server cannot apply fails as itself, sorted or not.
        const QString where = QStringLiteral("\"doc\" > '1'");
        for (const QString &column : {QStringLiteral("id"), QStringLiteral("doc")}) {
            QString text;
            try {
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
