// Row filters on a real server: the pattern operators match the typed text
// literally, with %, _ and backslashes in it, whatever the server's
// standard_conforming_strings; text that cannot be sent is refused.
#include "browser/RowFilter.h"
#include "database/DatabaseError.h"
#include "database/PostgreSQLAdapter.h"

#include "TaskWait.h"
#include "TestServer.h"

#include <QTest>

class TestRowFilterServer : public QObject {
    Q_OBJECT

    QString m_db;
    std::shared_ptr<PostgreSQLAdapter> m_adapter;

private slots:
    void initTestCase()
    {
        TARNEL_REQUIRE_SERVER();
        m_db = TestServer::createDatabase(QStringLiteral("row_filters"));
        TestServer::exec(m_db, QStringLiteral(
            "CREATE TABLE patterns (id integer PRIMARY KEY, s text);"
            "INSERT INTO patterns VALUES (1, '100%'), (2, '100 percent'), (3, 'a_b'), (4, 'axb'), (5, 'C:\\dir'),"
            "    (6, 'C:dir'), (7, 'ends\\'), (8, 'ends'), (9, '%_\\')"));
        m_adapter = std::make_shared<PostgreSQLAdapter>(TestServer::config(m_db));
        TaskWait::wait(m_adapter->connect(TestServer::password()));
    }

    void patternFiltersMatchTheTypedText_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("contains %") << int(FilterOperator::contains) << "%" << QStringList{"1", "9"};
        QTest::newRow("contains _") << int(FilterOperator::contains) << "_" << QStringList{"3", "9"};
        QTest::newRow("contains \\") << int(FilterOperator::contains) << "\\" << QStringList{"5", "7", "9"};
        QTest::newRow("contains \\d") << int(FilterOperator::contains) << "\\d" << QStringList{"5"};
        QTest::newRow("contains trailing \\") << int(FilterOperator::contains) << "s\\" << QStringList{"7"};
        QTest::newRow("contains '") << int(FilterOperator::contains) << "'" << QStringList{};
        QTest::newRow("starts with 100%") << int(FilterOperator::startsWith) << "100%" << QStringList{"1"};
        QTest::newRow("starts with %_\\") << int(FilterOperator::startsWith) << "%_\\" << QStringList{"9"};
        QTest::newRow("starts with A_ in any case") << int(FilterOperator::startsWith) << "A_" << QStringList{"3"};
        QTest::newRow("not contains _") << int(FilterOperator::notContains) << "_"
                                        << QStringList{"1", "2", "4", "5", "6", "7", "8"};
        QTest::newRow("not contains trailing \\") << int(FilterOperator::notContains) << "ends\\"
                                                  << QStringList{"1", "2", "3", "4", "5", "6", "8", "9"};
    }
    void patternFiltersMatchTheTypedText()
    {
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(QStringList, ids);
        RowFilter filter;
        filter.columnName = QStringLiteral("s");
        filter.op = FilterOperator(op);
        filter.value = value;
        const std::optional<QString> where = RowFilter::whereClause({filter}, FilterConnector::and_);
        for (const char *conforming : {"on", "off"}) {
            TaskWait::wait(m_adapter->execute(QStringLiteral("SET standard_conforming_strings = %1").arg(QLatin1String(conforming))));
            const RowList rows = TaskWait::wait(m_adapter->fetchRows(QStringLiteral("patterns"), {QStringLiteral("id")}, 20, 0,
                                                                     where, QStringLiteral("id"), true)).toRows();
            QStringList found;
            for (const RowValues &row : rows)
                found.append(*row.value(0));
            QCOMPARE(found, ids);
            QCOMPARE(TaskWait::wait(m_adapter->rowCount(QStringLiteral("patterns"), where)), ids.size());
        }
        TaskWait::wait(m_adapter->execute(QStringLiteral("SET standard_conforming_strings = on")));
    }

    void loneSurrogateInAValueIsRefused()
    {
        RowFilter filter;
        filter.columnName = QStringLiteral("s");
        filter.op = FilterOperator::contains;
        filter.value = QStringLiteral("a") + QChar(0xD800);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, RowFilter::whereClause({filter}, FilterConnector::and_));
    }
};

QTEST_GUILESS_MAIN(TestRowFilterServer)
#include "tst_rowfilter_server.moc"
