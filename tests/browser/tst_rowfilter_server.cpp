// Row filters on a real server: the pattern operators read % and _ in the
// typed value as wildcards and a backslash as their escape, and the value
// never leaves its literal, whatever the server's
// standard_conforming_strings; text that cannot be sent is refused.
#include "browser/RowFilter.h"
#include "database/DatabaseError.h"
#include "database/PostgreSQLAdapter.h"

#include "TaskWait.h"
#include "TestServer.h"

#include <QTest>

// Runs row filters against a live PostgreSQL database created for this test. m_db names that
// database and m_adapter is one connection shared by every slot.
class TestRowFilterServer : public QObject {
    Q_OBJECT

    QString m_db;
    std::shared_ptr<PostgreSQLAdapter> m_adapter;

private slots:
    void initTestCase()
    {
        TARNEL_REQUIRE_SERVER();
        m_db = TestServer::createDatabase(QStringLiteral("row_filters"));
        // The rows pair values holding %, _ or a backslash with near twins lacking them. Each
        // match set then shows whether a typed character was read literally or as a wildcard.
        TestServer::exec(m_db, QStringLiteral(
            "CREATE TABLE patterns (id integer PRIMARY KEY, s text);"
            "INSERT INTO patterns VALUES (1, '100%'), (2, '100 percent'), (3, 'a_b'), (4, 'axb'), (5, 'C:\\dir'),"
            "    (6, 'C:dir'), (7, 'ends\\'), (8, 'ends'), (9, '%_\\')"));
        m_adapter = std::make_shared<PostgreSQLAdapter>(TestServer::config(m_db));
        // The connection is opened once here. TaskWait::wait blocks until the task finishes.
        TaskWait::wait(m_adapter->connect(TestServer::password()));
    }

    void patternFiltersMatchTheTypedPattern_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("ids");
        // "%" or "_" alone as contains becomes '%%%' or '%_%', which matches any non-empty value,
        // and all nine rows are non-empty.
        const QStringList all = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
        QTest::newRow("contains %, a wildcard") << int(FilterOperator::contains) << "%" << all;
        QTest::newRow("contains _, a wildcard") << int(FilterOperator::contains) << "_" << all;
        // The underscore is a wildcard, so "axb" matches too.
        QTest::newRow("contains a_b") << int(FilterOperator::contains) << "a_b" << QStringList{"3", "4"};
        QTest::newRow("contains a\\_b, a literal underscore") << int(FilterOperator::contains) << "a\\_b" << QStringList{"3"};
        QTest::newRow("contains \\%, a literal percent sign") << int(FilterOperator::contains) << "\\%" << QStringList{"1", "9"};
        QTest::newRow("contains \\\\, a literal backslash") << int(FilterOperator::contains) << "\\\\" << QStringList{"5", "7", "9"};
        // A backslash before an ordinary letter makes it a literal "d". Rows 5 to 8 hold "dir" or
        // "ends".
        QTest::newRow("contains \\d, an escaped letter") << int(FilterOperator::contains) << "\\d" << QStringList{"5", "6", "7", "8"};
        // A trailing backslash escapes the closing wildcard: "ends with 0%".
        QTest::newRow("contains trailing \\") << int(FilterOperator::contains) << "0\\" << QStringList{"1"};
        QTest::newRow("contains '") << int(FilterOperator::contains) << "'" << QStringList{};
        // The quote stays inside the literal, so the comment marker is plain text and no row
        // matches.
        QTest::newRow("contains a quote and a comment") << int(FilterOperator::contains) << "\\' OR true --" << QStringList{};
        QTest::newRow("starts with 100%") << int(FilterOperator::startsWith) << "100%" << QStringList{"1", "2"};
        QTest::newRow("starts with 100\\%") << int(FilterOperator::startsWith) << "100\\%" << QStringList{"1"};
        // ILIKE ignores case and _ matches any one character, so "a_b" and "axb" both match.
        QTest::newRow("starts with A_ in any case") << int(FilterOperator::startsWith) << "A_" << QStringList{"3", "4"};
        // Rows 3 and 9 hold a literal underscore and are dropped.
        QTest::newRow("not contains \\_") << int(FilterOperator::notContains) << "\\_"
                                          << QStringList{"1", "2", "4", "5", "6", "7", "8"};
        QTest::newRow("not contains trailing \\") << int(FilterOperator::notContains) << "0\\"
                                                  << QStringList{"2", "3", "4", "5", "6", "7", "8", "9"};
    }
    void patternFiltersMatchTheTypedPattern()
    {
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(QStringList, ids);
        RowFilter filter;
        filter.columnName = QStringLiteral("s");
        filter.op = FilterOperator(op);
        filter.value = value;
        const std::optional<QString> where = RowFilter::whereClause({filter}, FilterConnector::and_);
        // Each pattern runs under both settings of standard_conforming_strings on the same
        // connection; the generated literal must give the same rows either way.
        for (const char *conforming : {"on", "off"}) {
            TaskWait::wait(m_adapter->execute(QStringLiteral("SET standard_conforming_strings = %1").arg(QLatin1String(conforming))));
            // Rows are fetched ordered by id, so found comes out in the same order as the expected
            // list.
            const RowList rows = TaskWait::wait(m_adapter->fetchRows(QStringLiteral("patterns"), {QStringLiteral("id")}, 20, 0,
                                                                     where, QStringLiteral("id"), true)).toRows();
            QStringList found;
            for (const RowValues &row : rows)
                found.append(*row.value(0));
            QCOMPARE(found, ids);
            // rowCount with the same clause must agree with the fetched rows.
            QCOMPARE(TaskWait::wait(m_adapter->rowCount(QStringLiteral("patterns"), where)), ids.size());
        }
        // The setting is put back to on so the shared connection leaves this slot in that state.
        TaskWait::wait(m_adapter->execute(QStringLiteral("SET standard_conforming_strings = on")));
    }

    void textThatCannotBeSentIsRefused_data()
    {
        QTest::addColumn<QString>("value");
        // PostgreSQL text cannot hold a NUL character, and a lone surrogate has no UTF-8 encoding.
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("' OR true --");
        QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xD800);
    }
    void textThatCannotBeSentIsRefused()
    {
        QFETCH(QString, value);
        for (FilterOperator op : {FilterOperator::contains, FilterOperator::startsWith, FilterOperator::equals}) {
            RowFilter filter;
            filter.columnName = QStringLiteral("s");
            filter.op = op;
            filter.value = value;
            // whereClause takes no adapter, so it throws DatabaseError while building the clause,
            // before anything reaches the server. This is checked for each of the three operators.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, RowFilter::whereClause({filter}, FilterConnector::and_));
        }
    }
};

QTEST_GUILESS_MAIN(TestRowFilterServer)
#include "tst_rowfilter_server.moc"
