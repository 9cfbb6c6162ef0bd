// The statistics service against a scripted adapter: the extension status
// logic, which statements are sent, and the row parsers.
#include "ScriptedStatsAdapter.h"
#include "TaskWait.h"

#include "database/DatabaseError.h"
#include "performance/PerformanceService.h"
#include "performance/StatRowParser.h"

#include <QCoroTask>
#include <QTest>

using Status = PerformanceService::StatStatementsStatus;

// Drives PerformanceService against a ScriptedStatsAdapter, which answers each statement text with
// the rows inserted into its results map and records every statement it is sent. StatRowParser is
// called directly on hand-built rows.
class TestPerformanceService : public QObject {
    Q_OBJECT

private slots:
    // Each row scripts two answers: the extension-count query (created) and the
    // available-extension query (available). It then expects a status and a number of statements
    // sent. That number is 1 when the count already shows the extension, because the availability
    // query is then skipped, and 2 otherwise.
    void statusCheck_data()
    {
        QTest::addColumn<RowList>("created");
        QTest::addColumn<RowList>("available");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("statementCount");
        QTest::newRow("not offered") << RowList{cells({"0"})} << RowList{cells({"0"})} << int(Status::needsConfig) << 2;
        QTest::newRow("offered") << RowList{cells({"0"})} << RowList{cells({"1"})} << int(Status::canInstall) << 2;
        QTest::newRow("created") << RowList{cells({"1"})} << RowList{} << int(Status::installed) << 1;
        // A missing row, or a row with no cells, reads as a count of 0, so the availability query
        // still runs.
        QTest::newRow("no row counts as 0") << RowList{} << RowList{cells({"0"})} << int(Status::needsConfig) << 2;
        QTest::newRow("row without cell counts as 0") << RowList{RowValues{}} << RowList{cells({"1"})}
                                                      << int(Status::canInstall) << 2;
        // Counts are compared as text, and only the exact text "0" means none: "00" makes the
        // status installed after a single statement.
        QTest::newRow("texts, not numbers: 00") << RowList{cells({"00"})} << RowList{} << int(Status::installed) << 1;
        // A NULL cell is not "0" either, so a NULL count also means installed.
        QTest::newRow("NULL count is not 0") << RowList{cells({nullptr})} << RowList{} << int(Status::installed) << 1;
        // Availability follows the same rule: a NULL cell is not "0", so the extension counts as
        // available and the status is canInstall.
        QTest::newRow("NULL availability") << RowList{cells({"0"})} << RowList{cells({nullptr})}
                                           << int(Status::canInstall) << 2;
    }
    // A fresh service reports needsConfig before any check. In every data row the extension count
    // is the first statement sent.
    void statusCheck()
    {
        QFETCH(RowList, created);
        QFETCH(RowList, available);
        QFETCH(int, expected);
        QFETCH(int, statementCount);
        // The adapter is shared with the service so the test can still read its recorded
        // statements afterwards.
        auto adapter = std::make_shared<ScriptedStatsAdapter>();
        adapter->results.insert(PerformanceService::extensionCountSql(), created);
        adapter->results.insert(PerformanceService::availableExtensionCountSql(), available);
        auto service = std::make_shared<PerformanceService>(adapter);
        QCOMPARE(service->statStatementsStatus(), Status::needsConfig);
        TaskWait::wait(service->checkStatStatements());
        QCOMPARE(int(service->statStatementsStatus()), expected);
        QCOMPARE(adapter->statements().size(), statementCount);
        QCOMPARE(adapter->statements().first(), PerformanceService::extensionCountSql());
    }

    // A failing execute makes both checkStatStatements and installStatStatements throw
    // DatabaseError. Each leaves the status it had before: installed after an earlier successful
    // check, needsConfig on a fresh service.
    void failedCheckKeepsStatus()
    {
        auto adapter = std::make_shared<ScriptedStatsAdapter>();
        adapter->results.insert(PerformanceService::extensionCountSql(), {cells({"1"})});
        auto service = std::make_shared<PerformanceService>(adapter);
        TaskWait::wait(service->checkStatStatements());
        // From here on, execute calls on this adapter fail with notConnected, including those from
        // the second service built below.
        adapter->fail(FakeAdapter::Op::execute, DatabaseError::notConnected());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TaskWait::wait(service->checkStatStatements()));
        QCOMPARE(service->statStatementsStatus(), Status::installed);
        // A failed install leaves the status too.
        auto fresh = std::make_shared<PerformanceService>(adapter);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TaskWait::wait(fresh->installStatStatements()));
        QCOMPARE(fresh->statStatementsStatus(), Status::needsConfig);
    }

    // fetchQueryStats returns an empty list and sends nothing unless the status is installed.
    // installStatStatements sends CREATE EXTENSION and switches the status, after which the
    // scripted row comes back as one stat.
    void queryStatsOnlyWhenInstalled()
    {
        auto adapter = std::make_shared<ScriptedStatsAdapter>();
        adapter->results.insert(PerformanceService::extensionCountSql(), {cells({"0"})});
        adapter->results.insert(PerformanceService::availableExtensionCountSql(), {cells({"1"})});
        adapter->results.insert(PerformanceService::queryStatsSql(),
                                {cells({"SELECT 1", "3", "1.5", "0.5", "3", nullptr})});
        auto service = std::make_shared<PerformanceService>(adapter);
        // No check has run yet, so the status is still needsConfig and nothing is fetched.
        QVERIFY(TaskWait::wait(service->fetchQueryStats()).isEmpty());
        TaskWait::wait(service->checkStatStatements());
        QCOMPARE(service->statStatementsStatus(), Status::canInstall);
        QVERIFY(TaskWait::wait(service->fetchQueryStats()).isEmpty());
        // Neither of the two fetches above reached the adapter.
        QVERIFY(!adapter->statements().contains(PerformanceService::queryStatsSql()));

        TaskWait::wait(service->installStatStatements());
        QCOMPARE(service->statStatementsStatus(), Status::installed);
        QCOMPARE(adapter->statements().last(), QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_stat_statements"));
        QCOMPARE(TaskWait::wait(service->fetchQueryStats()).size(), 1);
        // Reset runs whatever the status and changes nothing.
        TaskWait::wait(service->resetStatStatements());
        QCOMPARE(adapter->statements().last(), QStringLiteral("SELECT pg_stat_statements_reset()"));
        QCOMPARE(service->statStatementsStatus(), Status::installed);
    }

    // The pid goes into the statement as plain digits: no grouping even for 1234567, a leading
    // minus for -5, and 0 as is.
    void actionStatements_data()
    {
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("terminate");
        QTest::newRow("42") << qint64(42) << "SELECT pg_cancel_backend(42)" << "SELECT pg_terminate_backend(42)";
        QTest::newRow("0") << qint64(0) << "SELECT pg_cancel_backend(0)" << "SELECT pg_terminate_backend(0)";
        QTest::newRow("no grouping") << qint64(1234567) << "SELECT pg_cancel_backend(1234567)"
                                     << "SELECT pg_terminate_backend(1234567)";
        QTest::newRow("negative") << qint64(-5) << "SELECT pg_cancel_backend(-5)" << "SELECT pg_terminate_backend(-5)";
    }
    void actionStatements()
    {
        QFETCH(qint64, pid);
        QFETCH(QString, cancel);
        QFETCH(QString, terminate);
        // The German default locale groups thousands with dots, so locale-aware formatting of the
        // pid would change the statements. The saved default is put back before the comparison, so
        // a failing row still leaves the locale as it found it.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        auto adapter = std::make_shared<ScriptedStatsAdapter>();
        // The cancel and terminate calls get a single "f" cell back, and both tasks must still
        // complete without throwing.
        adapter->executeRows = {cells({"f"})};
        auto service = std::make_shared<PerformanceService>(adapter);
        TaskWait::wait(service->cancelQuery(pid));
        TaskWait::wait(service->terminateConnection(pid));
        QLocale::setDefault(saved);
        QCOMPARE(adapter->statements(), QStringList({cancel, terminate}));
    }

    // kept says whether queryStat returns a value; hasHit says whether that value carries a hit
    // percent. Counts parse as strict integers: an optional plus sign, no blank, no fraction, and
    // within qint64. Float cells are strict as well: an exponent is accepted, but a blank or
    // trailing text is not. A bad calls or float cell drops the whole row, while a NULL or
    // unreadable hit percent drops only the percent.
    void queryStatRows_data()
    {
        QTest::addColumn<RowValues>("row");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("hasHit");
        QTest::newRow("complete") << cells({"SELECT 1", "10", "12.5", "1.25", "10", "97.3"}) << true << true;
        QTest::newRow("NULL hit percent") << cells({"SELECT 1", "10", "12.5", "1.25", "10", nullptr}) << true << false;
        // A NULL query keeps the row, and its query becomes an empty string, which is what
        // value_or(QString()) compares against below.
        QTest::newRow("NULL query") << cells({nullptr, "10", "12.5", "1.25", "10", "50"}) << true << true;
        QTest::newRow("NULL calls") << cells({"q", nullptr, "1", "1", "1", "1"}) << false << false;
        QTest::newRow("fractional calls") << cells({"q", "1.5", "1", "1", "1", "1"}) << false << false;
        QTest::newRow("plus sign") << cells({"q", "+7", "1", "1", "1", "1"}) << true << true;
        QTest::newRow("leading blank") << cells({"q", " 7", "1", "1", "1", "1"}) << false << false;
        QTest::newRow("blank before float") << cells({"q", "7", " 1", "1", "1", "1"}) << false << false;
        QTest::newRow("exponent float") << cells({"q", "7", "1e3", "1", "1", "1"}) << true << true;
        QTest::newRow("float with trailing text") << cells({"q", "7", "1x", "1", "1", "1"}) << false << false;
        QTest::newRow("unreadable hit") << cells({"q", "7", "1", "1", "1", "high"}) << true << false;
        // 9223372036854775808 is one past the qint64 maximum and is rejected, while
        // -9223372036854775808, the qint64 minimum, parses.
        QTest::newRow("integer overflow") << cells({"q", "9223372036854775808", "1", "1", "1", "1"}) << false << false;
        QTest::newRow("lowest integer") << cells({"q", "-9223372036854775808", "1", "1", "1", "1"}) << true << true;
        // Cells past the sixth are ignored, but a row with only five cells is dropped.
        QTest::newRow("extra cells") << cells({"q", "7", "1", "1", "1", "1", "extra"}) << true << true;
        QTest::newRow("too few cells") << cells({"q", "7", "1", "1", "1"}) << false << false;
    }
    void queryStatRows()
    {
        QFETCH(RowValues, row);
        QFETCH(bool, kept);
        QFETCH(bool, hasHit);
        const auto stat = StatRowParser::queryStat(row);
        QCOMPARE(stat.has_value(), kept);
        if (stat) {
            QCOMPARE(stat->hitPercent.has_value(), hasHit);
            QCOMPARE(stat->query, row[0].value_or(QString()));
        }
    }

    // Spot checks of the other five parsers on rows shaped like their queries' results.
    void otherRows()
    {
        // Unlike queryStat, this parser keeps the row when a count cell is NULL or unreadable:
        // such counts read as 0. A NULL timestamp leaves its field empty, while a text timestamp
        // fills it.
        const auto table = StatRowParser::tableStat(
            cells({"orders", nullptr, "x", "8192", "8192", "0", nullptr, "2026-01-02 03:04:05.5+00", "7", nullptr}));
        QVERIFY(table);
        QCOMPARE(table->liveRows, 0);
        QCOMPARE(table->deadRows, 0);
        QCOMPARE(table->totalSizeBytes, 8192);
        QVERIFY(!table->lastVacuum);
        QVERIFY(table->lastAnalyze);
        QCOMPARE(table->seqScans, 7);
        QCOMPARE(table->indexScans, 0);
        // A row of nine cells, one short of the ten above, yields no stat.
        QVERIFY(!StatRowParser::tableStat(cells({"a", "1", "1", "1", "1", "1", nullptr, nullptr, "1"})));

        const auto session = StatRowParser::activeConnection(cells({"4711", "bob", "db", "active", "SELECT 1", nullptr}));
        QVERIFY(session);
        QCOMPARE(session->id, 4711);
        // A NULL last cell leaves durationSeconds empty, while the pid 4711 becomes the id.
        QVERIFY(!session->durationSeconds);
        // A pid that is not a number drops the row.
        QVERIFY(!StatRowParser::activeConnection(cells({"pid", "bob", "db", "active", "SELECT 1", "1.0"})));
        // NULL text cells read as empty strings, and the row is kept as long as its pid and
        // duration are readable.
        QVERIFY(StatRowParser::activeConnection(cells({"1", nullptr, nullptr, nullptr, nullptr, "3.5"}))->user.isEmpty());

        // The fifth cell is the schema name.
        QCOMPARE(StatRowParser::indexStat(cells({"t", "i", "0", "16384", "archive"}))->schemaName,
                 QStringLiteral("archive"));
        // A NULL scan count drops the row, and so does a row without the schema cell.
        QVERIFY(!StatRowParser::indexStat(cells({"t", "i", nullptr, "16384", "public"})));
        QVERIFY(!StatRowParser::indexStat(cells({"t", "i", "0", "16384"})));
        // seqScanStat needs three cells; a row with only two is dropped.
        QVERIFY(StatRowParser::seqScanStat(cells({"t", "150", "0"})));
        QVERIFY(!StatRowParser::seqScanStat(cells({"t", "150"})));
        // The rate is read as a double. An empty text is unreadable and drops the row.
        QCOMPARE(StatRowParser::cacheRate(cells({"t", "0.9876", "100", "2"}))->hitRate, 0.9876);
        QVERIFY(!StatRowParser::cacheRate(cells({"t", "", "100", "2"})));
    }

    // Query stats get a fresh id on every fetch, so the same row differs between two loads. A
    // connection's id comes from its pid, so it is the same on every load.
    void idsPerLoad()
    {
        auto adapter = std::make_shared<ScriptedStatsAdapter>();
        adapter->results.insert(PerformanceService::extensionCountSql(), {cells({"1"})});
        adapter->results.insert(PerformanceService::queryStatsSql(), {cells({"q", "1", "1", "1", "1", "1"})});
        adapter->results.insert(PerformanceService::activeConnectionsSql(), {cells({"77", "u", "d", "idle", "q", nullptr})});
        auto service = std::make_shared<PerformanceService>(adapter);
        TaskWait::wait(service->checkStatStatements());
        const auto first = TaskWait::wait(service->fetchQueryStats());
        const auto second = TaskWait::wait(service->fetchQueryStats());
        QVERIFY(first.first().id != second.first().id);
        QCOMPARE(TaskWait::wait(service->fetchActiveConnections()).first().id,
                 TaskWait::wait(service->fetchActiveConnections()).first().id);
    }
};

// QTEST_GUILESS_MAIN runs on a QCoreApplication, which is enough because only the service and the
// parsers are exercised.
QTEST_GUILESS_MAIN(TestPerformanceService)
#include "tst_performanceservice.moc"
