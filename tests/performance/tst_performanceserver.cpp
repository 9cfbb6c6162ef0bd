// The statistics service and the performance view against the test
// clusters: the main one with pg_stat_statements preloaded, the plain one
// without. Fixture: a table read sequentially 120 times, a never-used index
// with a double quote in its name, a vacuumed table.
#include "TaskWait.h"
#include "TestServer.h"
#include "TestSettings.h"

#include "database/AppState.h"
#include "database/MemorySecretStore.h"
#include "database/PostgreSQLAdapter.h"
#include "database/SqlText.h"
#include "database/UserFacingError.h"
#include "performance/CacheRatesTab.h"
#include "performance/ConnectionsModel.h"
#include "performance/ConnectionsTab.h"
#include "performance/IndexHealthTab.h"
#include "performance/IndexRow.h"
#include "performance/PerformanceTabBar.h"
#include "performance/PerformanceTabButton.h"
#include "performance/PerformanceView.h"
#include "performance/QueryInstallPanel.h"
#include "performance/QueryStatsTab.h"
#include "performance/SessionActionsDelegate.h"
#include "performance/StatsErrorView.h"
#include "performance/StatsTableView.h"
#include "performance/TableStatsTab.h"
#include "ui/ActionButton.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using Status = PerformanceService::StatStatementsStatus;
using Content = PerformanceView::Content;

namespace {
// How long a step against the server may take on a loaded machine before
// the test gives up; waits end as soon as their condition holds.
constexpr int serverWaitMs = 60000;

// The index name as the server stores it, with plain double quotes; the fixture's CREATE INDEX
// doubles each inner quote to escape it in SQL, so listings and drop statements must give back
// exactly this text.
const QString quotedIndex = QStringLiteral("cold \"quoted\" idx");

// Opens a separate server session for `config` and blocks until its connect finishes; tests use it
// for the "other" sessions whose activity the service must see, apart from m_adapter.
std::shared_ptr<PostgreSQLAdapter> connectTo(ConnectionConfig config, const QString &password = TestServer::password())
{
    auto adapter = std::make_shared<PostgreSQLAdapter>(std::move(config));
    TaskWait::wait(adapter->connect(password));
    return adapter;
}

// Another session's activity shows once that session gets to it: read
// again until `done` holds. The limit only ends a run that went wrong; a
// loaded machine may take seconds.
template <typename Record>
QList<Record> pollUntil(const std::function<QCoro::Task<QList<Record>>()> &fetch,
                        const std::function<bool(const QList<Record> &)> &done)
{
    // The deadline starts before the first fetch, so time spent fetching counts against the limit
    // as well as the pauses.
    QDeadlineTimer deadline(serverWaitMs);
    // The first read happens at once; when `done` already holds, the loop is skipped and no pause
    // is taken.
    QList<Record> records = TaskWait::wait(fetch());
    // On timeout the last list read is returned rather than failing here, so the caller's own
    // check reports what was actually seen.
    while (!done(records) && !deadline.hasExpired()) {
        // qWait keeps the event loop turning during the 200 ms pause; with a 60000 ms limit that
        // allows at most about 300 re-reads, fewer when fetches are slow.
        QTest::qWait(200);
        records = TaskWait::wait(fetch());
    }
    return records;
}

// Clicks the drawn `action` button of the row of session `pid`.
void clickSessionButton(ConnectionsTab *tab, qint64 pid, SessionActionsDelegate::Action action)
{
    // Rows are searched in the table's own model, so the index found belongs to the same view
    // whose visualRect locates the button.
    QAbstractItemModel *model = tab->table()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        // The pid is read through pidRole from the actions column itself, the same cell whose
        // rectangle is then clicked.
        const QModelIndex cell = model->index(row, ConnectionsModel::actionsColumn);
        if (cell.data(ConnectionsModel::pidRole).toLongLong() == pid) {
            // An off-screen row's visualRect lies outside the viewport, so the row is scrolled
            // into view before its rectangle is taken.
            tab->table()->scrollTo(cell);
            // buttonRect places the `action` button inside the cell's rectangle; clicking its
            // centre in viewport coordinates reaches the delegate as a real click would.
            QTest::mouseClick(tab->table()->viewport(), Qt::LeftButton, {},
                              SessionActionsDelegate::buttonRect(tab->table()->visualRect(cell), action).center());
            return;
        }
    }
    // Reached only when no row carries `pid`; QFAIL records the failure and returns from this
    // helper.
    QFAIL("the session is not listed");
}

// The table row of session `pid`, or -1.
int rowOfSession(ConnectionsTab *tab, qint64 pid)
{
    // Uses the same model as the view, so the row numbers returned can go straight into
    // table->model()->index for clicking.
    QAbstractItemModel *model = tab->table()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        // The pid is read from column 0 with pidRole; every row of the model is tried until one
        // matches.
        if (model->index(row, 0).data(ConnectionsModel::pidRole).toLongLong() == pid)
            return row;
    }
    // Returning -1 rather than failing lets the caller check all three sessions in one QVERIFY.
    return -1;
}

bool listsSession(const QList<ActiveConnection> &sessions, qint64 pid)
{
    // ActiveConnection::id is compared with a backend pid, the value pg_backend_pid returns for
    // that session.
    return std::any_of(sessions.cbegin(), sessions.cend(), [pid](const ActiveConnection &s) { return s.id == pid; });
}

bool anyQueryContains(const QList<QueryStat> &stats, const QString &text)
{
    // A substring test, since the statistics hold the server's normalized text with constants
    // replaced by parameters rather than the text that was sent.
    return std::any_of(stats.cbegin(), stats.cend(), [&](const QueryStat &s) { return s.query.contains(text); });
}
} // namespace

// Qt Test runs the private slots in declaration order, and later slots rely on earlier ones:
// installAsSuperuser installs the extension that reset and the view tests expect, and
// indexHealthLists recreates the index it drops because viewShowsEveryTab counts it.
class TestPerformanceServer : public QObject {
    Q_OBJECT

    QString m_database;
    // A superuser session to m_database; the statements it runs are the ones later found in the
    // query statistics.
    std::shared_ptr<PostgreSQLAdapter> m_adapter;
    // Built on m_adapter and kept across test functions, so the status it learns in one slot is
    // what the next slot starts from.
    std::shared_ptr<PerformanceService> m_service;

private slots:
    // Runs once before every other slot; the database and fixture made here are shared by all the
    // tests that use m_database.
    void initTestCase()
    {
        TARNEL_REQUIRE_SERVER();
        m_database = TestServer::createDatabase(QStringLiteral("perf"));
        // hot gets 50 rows; cold's primary key gives it a unique index that must not be listed,
        // while the quoted index on v is never scanned; vac gets two rows to vacuum. The forced
        // flush pushes these counters to the shared statistics at once.
        TestServer::exec(m_database, QStringLiteral(
            "CREATE TABLE hot (id int, v text);"
            "INSERT INTO hot SELECT g, 'x' FROM generate_series(1, 50) g;"
            "CREATE TABLE cold (id int PRIMARY KEY, v int);"
            "CREATE INDEX \"cold \"\"quoted\"\" idx\" ON cold (v);"
            "CREATE TABLE vac (id int);"
            "INSERT INTO vac VALUES (1), (2);"
            "SELECT pg_stat_force_next_flush();"));
        // VACUUM cannot run inside a transaction block, so it is sent alone; ANALYZE follows
        // separately so both lastVacuum and lastAnalyze get set for vac.
        TestServer::exec(m_database, QStringLiteral("VACUUM vac"));
        TestServer::exec(m_database, QStringLiteral("ANALYZE vac"));
        // 120 identical statements in one string; with pg_stat_statements preloaded they are
        // tracked even before the extension is created, which installAsSuperuser then checks as
        // calls == 120.
        QString scans;
        for (int i = 0; i < 120; ++i)
            scans += QStringLiteral("SELECT count(*) FROM hot;");
        // The session's counts reach the shared statistics before the
        // server answers, not some time after the session has closed.
        TestServer::exec(m_database, scans + QStringLiteral("SELECT pg_stat_force_next_flush();"));
        // Connected after the fixture so none of its own statements are among the scans counted
        // above.
        m_adapter = connectTo(TestServer::config(m_database));
        m_service = std::make_shared<PerformanceService>(m_adapter);
    }

    void installAsSuperuser()
    {
        // A fresh database without the extension reads canInstall, and query statistics come back
        // empty rather than failing.
        TaskWait::wait(m_service->checkStatStatements());
        QCOMPARE(m_service->statStatementsStatus(), Status::canInstall);
        QVERIFY(TaskWait::wait(m_service->fetchQueryStats()).isEmpty());
        TaskWait::wait(m_service->installStatStatements());
        QCOMPARE(m_service->statStatementsStatus(), Status::installed);
        // A second service starting with no state of its own also reports installed, so the status
        // is read from the server rather than kept from the install call.
        auto fresh = std::make_shared<PerformanceService>(m_adapter);
        TaskWait::wait(fresh->checkStatStatements());
        QCOMPARE(fresh->statStatementsStatus(), Status::installed);

        const QList<QueryStat> stats = TaskWait::wait(m_service->fetchQueryStats());
        auto hot = std::find_if(stats.cbegin(), stats.cend(),
                                [](const QueryStat &s) { return s.query == QStringLiteral("SELECT count(*) FROM hot"); });
        QVERIFY(hot != stats.cend());
        // Each count(*) returns one row, so 120 calls give rows == 120 as well.
        QCOMPARE(hot->calls, 120);
        QCOMPARE(hot->rows, 120);
        QVERIFY(hot->hitPercent);
        // The service's own reads of the statistics view are not among the listed queries.
        QVERIFY(!anyQueryContains(stats, QStringLiteral("pg_stat_statements")));
        // The list is ordered by mean time, slowest first; each neighbouring pair is checked.
        for (qsizetype i = 1; i < stats.size(); ++i)
            QVERIFY(stats[i - 1].meanTimeMs >= stats[i].meanTimeMs);
    }

    void permissionErrorAsPlainRole()
    {
        // A new role name each run (12 hex digits of a fresh UUID) so reruns against the same
        // cluster do not collide with a role left behind.
        const QString role = QStringLiteral("perf_plain_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        // A database of its own, since the extension is created per database; m_database already
        // has it after installAsSuperuser.
        const QString database = TestServer::createDatabase(QStringLiteral("perfrole"));
        TestServer::exec(QStringLiteral("postgres"),
                         QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'plain-pass'").arg(role));
        ConnectionConfig config = TestServer::config(database);
        config.username = role;
        auto adapter = connectTo(config, QStringLiteral("plain-pass"));
        auto service = std::make_shared<PerformanceService>(adapter);
        TaskWait::wait(service->checkStatStatements());
        // The status check does not depend on the role's rights; the refusal only comes from the
        // server when installing.
        QCOMPARE(service->statStatementsStatus(), Status::canInstall);
        try {
            TaskWait::wait(service->installStatStatements());
            QFAIL("a plain role installed the extension");
        } catch (const std::exception &error) {
            // QVERIFY2 prints the actual message when the expected server text is missing.
            QVERIFY2(userFacingDescription(error).contains(QStringLiteral("permission denied")),
                     qPrintable(userFacingDescription(error)));
        }
        // A failed install leaves the status at canInstall rather than moving it on.
        QCOMPARE(service->statStatementsStatus(), Status::canInstall);
    }

    void reset()
    {
        // Sent with constant 7, which the statistics store as a parameter, so the check below
        // looks for the part of the text that survives normalization.
        TaskWait::wait(m_adapter->execute(QStringLiteral("SELECT v FROM hot WHERE id = 7")));
        QVERIFY(anyQueryContains(TaskWait::wait(m_service->fetchQueryStats()), QStringLiteral("FROM hot WHERE id")));
        TaskWait::wait(m_service->resetStatStatements());
        // Resetting clears the counters but keeps the extension, so the status stays installed.
        QCOMPARE(m_service->statStatementsStatus(), Status::installed);
        // The broader "FROM hot" check shows the 120 fixture scans are gone too, not only the
        // statement just run.
        QVERIFY(!anyQueryContains(TaskWait::wait(m_service->fetchQueryStats()), QStringLiteral("FROM hot")));
    }

    void indexHealthLists()
    {
        const QList<IndexStat> indexes = TaskWait::wait(m_service->fetchUnusedIndexes());
        QStringList names;
        for (const IndexStat &index : indexes)
            names.append(index.indexName);
        // Only the user's own non-unique indexes: no primary key, nothing of
        // the system catalogs (which the statistics view leaves unscanned).
        QCOMPARE(names, QStringList{quotedIndex});
        // Only cold carries the listed index, and nothing in the fixture ever queries it by v.
        QCOMPARE(indexes.first().tableName, QStringLiteral("cold"));
        QCOMPARE(indexes.first().scans, 0);
        // The index was created on an empty table yet still occupies disk pages, so its size is
        // above zero.
        QVERIFY(indexes.first().sizeBytes > 0);

        const QList<SeqScanStat> seqScans = TaskWait::wait(m_service->fetchSeqScanTables());
        // Of the three fixture tables only hot is reported as read sequentially; having no index,
        // its index scans stay at zero.
        QCOMPARE(seqScans.size(), 1);
        QCOMPARE(seqScans.first().tableName, QStringLiteral("hot"));
        QVERIFY(seqScans.first().seqScans >= 120);
        QCOMPARE(seqScans.first().indexScans, 0);

        // The statement shown for an index is valid SQL that drops it.
        QCOMPARE(indexes.first().schemaName, QStringLiteral("public"));
        // Runs the statement the UI displays; if its quoting of the schema or the double-quoted
        // name were wrong, the server would reject it here.
        TaskWait::wait(m_adapter->execute(IndexRow::dropStatement(indexes.first().schemaName, indexes.first().indexName)));
        // The quoted index was the only unused one, so after the drop the list is empty.
        QVERIFY(TaskWait::wait(m_service->fetchUnusedIndexes()).isEmpty());
        // Recreated because viewShowsEveryTab expects exactly one IndexRow carrying quotedIndex.
        TestServer::exec(m_database, QStringLiteral("CREATE INDEX \"cold \"\"quoted\"\" idx\" ON cold (v)"));
    }

    // Two schemas with an index of the same name: each row's statement drops
    // its own index and no other.
    void dropStatementNamesTheSchema()
    {
        const QString database = TestServer::createDatabase(QStringLiteral("perfschemas"));
        TestServer::exec(database, QStringLiteral(
            "CREATE SCHEMA archive;"
            "CREATE TABLE archive.events (created int);"
            "CREATE INDEX events_created_idx ON archive.events (created);"
            "CREATE TABLE public.events (created int);"
            "CREATE INDEX events_created_idx ON public.events (created);"));
        auto adapter = connectTo(TestServer::config(database));
        auto service = std::make_shared<PerformanceService>(adapter);
        // Both indexes are new and unscanned, so both are listed as unused.
        const QList<IndexStat> indexes = TaskWait::wait(service->fetchUnusedIndexes());
        // The tab is built straight from the data without a view or show; findChildren walks its
        // widget tree all the same.
        IndexHealthTab tab(indexes, {});
        QStringList shown;
        for (IndexRow *row : tab.findChildren<IndexRow *>())
            shown.append(row->findChild<QLabel *>(QStringLiteral("dropStatement"))->text());
        // Sorted so "archive" comes first; shown.first() is therefore archive's statement.
        shown.sort();
        QCOMPARE(shown, QStringList({"DROP INDEX \"archive\".\"events_created_idx\";",
                                     "DROP INDEX \"public\".\"events_created_idx\";"}));

        // Dropping archive's index must leave public's index of the same name, as the checks below
        // confirm.
        TaskWait::wait(adapter->execute(shown.first()));
        const QList<IndexStat> remaining = TaskWait::wait(service->fetchUnusedIndexes());
        QCOMPARE(remaining.size(), 1);
        QCOMPARE(remaining.first().schemaName, QStringLiteral("public"));
        QCOMPARE(remaining.first().indexName, QStringLiteral("events_created_idx"));
    }

    void tableStatsAndCacheRates()
    {
        const QList<TableStat> tables = TaskWait::wait(m_service->fetchTableStats());
        QStringList names;
        for (const TableStat &table : tables)
            names.append(table.tableName);
        // Compared as sets because the list is ordered by size, not by name.
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()), QSet<QString>({"hot", "cold", "vac"}));
        // The set check above has already shown vac is present, so the found iterator is
        // dereferenced directly.
        const TableStat vac = *std::find_if(tables.cbegin(), tables.cend(),
                                            [](const TableStat &s) { return s.tableName == QStringLiteral("vac"); });
        QVERIFY(vac.lastVacuum);
        // Within ten minutes either way, so small clock differences between this machine and the
        // server do not matter.
        QVERIFY(qAbs(vac.lastVacuum->secsTo(QDateTime::currentDateTimeUtc())) < 600);
        QVERIFY(vac.lastAnalyze);
        // A table vacuumed moments ago must not be flagged as needing it.
        QVERIFY(!vac.needsVacuum());
        const TableStat hot = *std::find_if(tables.cbegin(), tables.cend(),
                                            [](const TableStat &s) { return s.tableName == QStringLiteral("hot"); });
        QVERIFY(!hot.lastVacuum);
        // The 50 inserted rows, visible because the fixture forced its statistics flush.
        QCOMPARE(hot.liveRows, 50);
        // Total size includes the table's indexes and other storage, so it can never be below the
        // table size alone.
        QVERIFY(hot.totalSizeBytes >= hot.tableSizeBytes);
        QVERIFY(hot.seqScans >= 120);
        // Tables are ordered by total size, largest first.
        for (qsizetype i = 1; i < tables.size(); ++i)
            QVERIFY(tables[i - 1].totalSizeBytes >= tables[i].totalSizeBytes);

        const QList<CacheRate> rates = TaskWait::wait(m_service->fetchCacheRates());
        const auto hotRate = std::find_if(rates.cbegin(), rates.cend(),
                                          [](const CacheRate &r) { return r.tableName == QStringLiteral("hot"); });
        QVERIFY(hotRate != rates.cend());
        // hitRate is a fraction between 0 and 1, not a percentage.
        QVERIFY(hotRate->hitRate >= 0 && hotRate->hitRate <= 1);
        // hot was read 120 times, so at least one block access, cached or not, is counted for it.
        QVERIFY(hotRate->heapHits + hotRate->heapReads > 0);
    }

    void cancelAndTerminate()
    {
        // A second session that runs the sleeping statements, so m_service's own session can
        // cancel and terminate it.
        auto other = connectTo(TestServer::config(m_database));
        // Polls the service's connection list until a session is active on a pg_sleep statement,
        // so the cancel hits a statement that is actually running.
        const auto sleeper = [this] {
            return pollUntil<ActiveConnection>([this] { return m_service->fetchActiveConnections(); },
                                               [](const QList<ActiveConnection> &sessions) {
                                                   return std::any_of(sessions.cbegin(), sessions.cend(), [](const ActiveConnection &s) {
                                                       return s.state == QStringLiteral("active")
                                                              && s.query.contains(QStringLiteral("pg_sleep"));
                                                   });
                                               });
        };
        // Picks the first session whose query text mentions pg_sleep; the "active" state is only
        // required by the poll condition.
        auto findSleeping = [](const QList<ActiveConnection> &sessions) {
            return *std::find_if(sessions.cbegin(), sessions.cend(), [](const ActiveConnection &s) {
                return s.query.contains(QStringLiteral("pg_sleep"));
            });
        };

        // QCoro tasks start eagerly, so the statement is sent here while the test goes on to poll;
        // the task is awaited only after the cancel.
        QCoro::Task<RowList> sleeping = other->execute(QStringLiteral("SELECT pg_sleep(30)"));
        const ActiveConnection session = findSleeping(sleeper());
        QVERIFY(session.durationSeconds);
        QCOMPARE(session.database, m_database);
        // Cancel ends the running statement of the backend with this pid but leaves that session
        // open.
        TaskWait::wait(m_service->cancelQuery(session.id));
        try {
            TaskWait::wait(std::move(sleeping));
            QFAIL("the sleeping statement was not cancelled");
        } catch (const std::exception &error) {
            // The server's cancel error text, passed through userFacingDescription, reaches the
            // caller of the cancelled statement.
            QVERIFY2(userFacingDescription(error).contains(QStringLiteral("canceling statement")),
                     qPrintable(userFacingDescription(error)));
        }
        // The session survives a cancel.
        QCOMPARE(TaskWait::wait(other->execute(QStringLiteral("SELECT 1"))).size(), 1);

        QCoro::Task<RowList> sleepingAgain = other->execute(QStringLiteral("SELECT pg_sleep(30)"));
        // The same backend as before, since a cancel does not end it.
        const qint64 pid = findSleeping(sleeper()).id;
        QCOMPARE(pid, session.id);
        TaskWait::wait(m_service->terminateConnection(pid));
        // Terminating ends the backend itself, so the pending statement fails.
        QVERIFY_THROWS_EXCEPTION(std::exception, TaskWait::wait(std::move(sleepingAgain)));
        // A terminated backend may still be listed for a moment, so the list is re-read until the
        // pid is gone.
        const auto remaining = pollUntil<ActiveConnection>(
            [this] { return m_service->fetchActiveConnections(); },
            [pid](const QList<ActiveConnection> &sessions) {
                return std::none_of(sessions.cbegin(), sessions.cend(), [pid](const ActiveConnection &s) { return s.id == pid; });
            });
        QVERIFY(std::none_of(remaining.cbegin(), remaining.cend(), [pid](const ActiveConnection &s) { return s.id == pid; }));
        // A session that has ended is no error.
        TaskWait::wait(m_service->terminateConnection(pid));
        TaskWait::wait(m_service->cancelQuery(0));
    }

    void viewShowsEveryTab()
    {
        TestSettings settings;
        AppState state(std::make_shared<MemorySecretStore>(),
                       [](const ConnectionConfig &config) { return std::make_shared<PostgreSQLAdapter>(config); });
        // The view gets its own AppState with a real adapter factory, separate from m_adapter's
        // session.
        TaskWait::wait(state.connect(TestServer::config(m_database), TestServer::password(), true));
        QVERIFY(state.activeAdapter());
        // Run through m_adapter so the query statistics tab, loaded by the view's own session, has
        // a "FROM vac" entry to find.
        TaskWait::wait(m_adapter->execute(QStringLiteral("SELECT count(*) FROM vac")));

        PerformanceView view(&state);
        view.resize(1000, 700);
        view.show();
        // Loads run asynchronously; the check waits until the view shows a tab rather than a
        // loading or error state.
        QTRY_COMPARE_WITH_TIMEOUT(view.content(), Content::tab, serverWaitMs);
        QCOMPARE(view.statStatementsStatus(), Status::installed);
        auto *queryTab = qobject_cast<QueryStatsTab *>(view.tabView());
        QVERIFY(queryTab && queryTab->table());
        QVERIFY(anyQueryContains(queryTab->sortedStats(), QStringLiteral("FROM vac")));

        QTest::mouseClick(view.tabBar()->button(PerformanceTab::indexHealth), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view.content(), Content::tab, serverWaitMs);
        auto *indexTab = qobject_cast<IndexHealthTab *>(view.tabView());
        QVERIFY(indexTab);
        // Exactly one row, relying on indexHealthLists having recreated the quoted index.
        QCOMPARE(indexTab->findChildren<IndexRow *>().size(), 1);
        QCOMPARE(indexTab->findChild<IndexRow *>()->stat().indexName, quotedIndex);

        QTest::mouseClick(view.tabBar()->button(PerformanceTab::tableStats), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view.content(), Content::tab, serverWaitMs);
        auto *tableTab = qobject_cast<TableStatsTab *>(view.tabView());
        QVERIFY(tableTab && tableTab->table());
        // hot, cold and vac, one row each.
        QCOMPARE(tableTab->table()->model()->rowCount(), 3);

        // Opened before the tab is chosen so the connections load has another session to list.
        auto other = connectTo(TestServer::config(m_database));
        QTest::mouseClick(view.tabBar()->button(PerformanceTab::connections), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view.content(), Content::tab, serverWaitMs);
        auto *connectionsTab = qobject_cast<ConnectionsTab *>(view.tabView());
        QVERIFY(connectionsTab);
        QVERIFY(!connectionsTab->connections().isEmpty());

        QTest::mouseClick(view.tabBar()->button(PerformanceTab::cacheRates), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view.content(), Content::tab, serverWaitMs);
        auto *cacheTab = qobject_cast<CacheRatesTab *>(view.tabView());
        QVERIFY(cacheTab && cacheTab->table());
    }

    // Tabs switched, the list refreshed and the view closed while their
    // loads still run on the server: every late result lands on nothing
    // that is gone, and the last tab chosen is the one shown.
    void interruptedLoads()
    {
        TestSettings settings;
        AppState state(std::make_shared<MemorySecretStore>(),
                       [](const ConnectionConfig &config) { return std::make_shared<PostgreSQLAdapter>(config); });
        TaskWait::wait(state.connect(TestServer::config(m_database), TestServer::password(), true));
        // The sequence ends on connections, so that is the tab expected once the overtaken loads
        // settle.
        const PerformanceTab order[] = {PerformanceTab::connections, PerformanceTab::queryStats,
                                        PerformanceTab::cacheRates, PerformanceTab::indexHealth,
                                        PerformanceTab::tableStats, PerformanceTab::connections};
        // Twenty rounds to hit different timings of late results; odd rounds also let the last
        // click be handled before the view is destroyed.
        for (int round = 0; round < 20; ++round) {
            auto view = std::make_unique<PerformanceView>(&state);
            view->resize(1000, 700);
            view->show();
            QTRY_COMPARE_WITH_TIMEOUT(view->content(), Content::tab, serverWaitMs);
            for (PerformanceTab tab : order) {
                QTest::mouseClick(view->tabBar()->button(tab), Qt::LeftButton);
                // Lets each click start its load before the next click overtakes it.
                QCoreApplication::processEvents();
            }
            QTRY_COMPARE_WITH_TIMEOUT(view->content(), Content::tab, serverWaitMs);
            QVERIFY(qobject_cast<ConnectionsTab *>(view->tabView()));
            QTest::mouseClick(view->tabBar()->refreshButton(), Qt::LeftButton);
            QCoreApplication::processEvents();
            QTest::mouseClick(view->tabBar()->button(PerformanceTab::queryStats), Qt::LeftButton);
            if (round % 2)
                QCoreApplication::processEvents();
            // Destroying the view with loads still pending on the shared adapter; their results
            // must arrive at nothing that is gone.
            view.reset(); // closed while its load runs
            // The abandoned loads end on the server.
            TaskWait::wait(state.activeAdapter()->execute(QStringLiteral("SELECT 1")));
            // A brief turn of the event loop so late deliveries run before the next view is made.
            QTest::qWait(5);
        }
    }

    // Kill from the connections tab: a role without the right sees the
    // server's refusal; a superuser's kill reloads a list without the session.
    void killFromTheView()
    {
        auto sleeper = connectTo(TestServer::config(m_database));
        // The pid comes back as text in the first cell of the first row and is converted to a
        // number.
        const qint64 pid = TaskWait::wait(sleeper->execute(QStringLiteral("SELECT pg_backend_pid()::text")))
                               .first().first()->toLongLong();
        // Starts the sleep on the session to be killed; the task is awaited at the end.
        QCoro::Task<RowList> sleeping = sleeper->execute(QStringLiteral("SELECT pg_sleep(30)"));

        const QString role = QStringLiteral("perf_kill_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        TestServer::exec(QStringLiteral("postgres"), QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'plain-pass'").arg(role));
        ConnectionConfig plainConfig = TestServer::config(m_database);
        plainConfig.username = role;
        QString refusal;
        // A plain role may not terminate another role's backend, so connecting and terminating
        // share one try and any failure fills `refusal`.
        try {
            auto plain = connectTo(plainConfig, QStringLiteral("plain-pass"));
            TaskWait::wait(std::make_shared<PerformanceService>(plain)->terminateConnection(pid));
        } catch (const std::exception &error) {
            refusal = userFacingDescription(error);
        }
        // The server's refusal text, used below as the exact error the view must show.
        QVERIFY(!refusal.isEmpty());

        // Returns nullptr on timeout instead of failing, because QVERIFY cannot return from a
        // lambda that yields a pointer; the caller's QVERIFY(tab) reports it.
        const auto openConnectionsTab = [](PerformanceView &view) -> ConnectionsTab * {
            view.resize(1000, 700);
            view.show();
            if (!QTest::qWaitFor([&view] { return view.content() == Content::tab; }, serverWaitMs))
                return nullptr;
            QTest::mouseClick(view.tabBar()->button(PerformanceTab::connections), Qt::LeftButton);
            if (!QTest::qWaitFor([&view] { return view.content() == Content::tab; }, serverWaitMs))
                return nullptr;
            return qobject_cast<ConnectionsTab *>(view.tabView());
        };
        {
            TestSettings settings;
            AppState state(std::make_shared<MemorySecretStore>(),
                           [](const ConnectionConfig &config) { return std::make_shared<PostgreSQLAdapter>(config); });
            TaskWait::wait(state.connect(plainConfig, QStringLiteral("plain-pass"), true));
            PerformanceView view(&state);
            ConnectionsTab *tab = openConnectionsTab(view);
            QVERIFY(tab);
            clickSessionButton(tab, pid, SessionActionsDelegate::Action::kill);
            // The view shows the same text the service threw for this role.
            QTRY_COMPARE_WITH_TIMEOUT(view.actionError(), std::optional<QString>(refusal), serverWaitMs);
            QVERIFY(view.actionErrorLabel()->isVisible());
            QCOMPARE(view.content(), Content::tab);
            // A refused kill keeps the tab shown and the session listed.
            QVERIFY(listsSession(view.connections(), pid));
        }

        TestSettings settings;
        AppState state(std::make_shared<MemorySecretStore>(),
                       [](const ConnectionConfig &config) { return std::make_shared<PostgreSQLAdapter>(config); });
        TaskWait::wait(state.connect(TestServer::config(m_database), TestServer::password(), true));
        PerformanceView view(&state);
        ConnectionsTab *tab = openConnectionsTab(view);
        QVERIFY(tab);
        QVERIFY(listsSession(tab->connections(), pid));
        // Snapshot taken before the click so the wait below can notice a reload.
        const QList<ActiveConnection> before = view.connections();
        clickSessionButton(tab, pid, SessionActionsDelegate::Action::kill);
        // The one reload after the kill already lacks the session.
        QTRY_VERIFY_WITH_TIMEOUT(view.connections().size() != before.size() || !listsSession(view.connections(), pid), serverWaitMs);
        QVERIFY(!listsSession(view.connections(), pid));
        QVERIFY(!listsSession(tab->connections(), pid));
        QVERIFY(!view.actionError());
        // The killed backend's pending sleep fails.
        QVERIFY_THROWS_EXCEPTION(std::exception, TaskWait::wait(std::move(sleeping)));
    }

    // Three idle sessions A, B, C: A clicked, C added with Ctrl, the row
    // menu opened on C with a right click: "Kill Connection" ends C, and
    // only C.
    void rowMenuKillsItsSession()
    {
        QList<std::shared_ptr<PostgreSQLAdapter>> sessions;
        QList<qint64> pids;
        for (int i = 0; i < 3; ++i) {
            // Three idle sessions; each pid is read with pg_backend_pid so rows can be matched to
            // them.
            sessions.append(connectTo(TestServer::config(m_database)));
            pids.append(TaskWait::wait(sessions.last()->execute(QStringLiteral("SELECT pg_backend_pid()::text")))
                            .first().first()->toLongLong());
        }

        TestSettings settings;
        AppState state(std::make_shared<MemorySecretStore>(),
                       [](const ConnectionConfig &config) { return std::make_shared<PostgreSQLAdapter>(config); });
        TaskWait::wait(state.connect(TestServer::config(m_database), TestServer::password(), true));
        PerformanceView view(&state);
        view.resize(1000, 700);
        view.show();
        QTRY_COMPARE_WITH_TIMEOUT(view.content(), Content::tab, serverWaitMs);
        QTest::mouseClick(view.tabBar()->button(PerformanceTab::connections), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view.content(), Content::tab, serverWaitMs);
        auto *tab = qobject_cast<ConnectionsTab *>(view.tabView());
        QVERIFY(tab);
        QTableView *table = tab->table();
        const int rowA = rowOfSession(tab, pids[0]);
        const int rowC = rowOfSession(tab, pids[2]);
        QVERIFY(rowA >= 0 && rowOfSession(tab, pids[1]) >= 0 && rowC >= 0);
        // Column 1 is clicked rather than the actions column, so clicks select rows instead of
        // hitting a drawn button.
        const auto rowCentre = [table](int row) { return table->visualRect(table->model()->index(row, 1)).center(); };
        // Scrolled to the lower of the two rows before their rectangles are taken.
        table->scrollTo(table->model()->index(qMax(rowA, rowC), 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(rowA));
        // Ctrl adds C to the selection, which now holds A and C.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(rowC));
        QCOMPARE(tab->selectedIds().size(), 2);
        QTest::mouseClick(table->viewport(), Qt::RightButton, {}, rowCentre(rowC));
        // A QTest mouse click does not deliver a context menu event, so one is sent to the
        // viewport at C's centre.
        QContextMenuEvent request(QContextMenuEvent::Mouse, rowCentre(rowC), table->viewport()->mapToGlobal(rowCentre(rowC)));
        QCoreApplication::sendEvent(table->viewport(), &request);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction *kill = nullptr;
        // The action is found by its text; if several match, the last one is kept.
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("Kill Connection"))
                kill = action;
        }
        QVERIFY(kill);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(kill).center());

        // Only C is killed, though A is also selected: the row menu acts on the row it was opened
        // on.
        QTRY_VERIFY_WITH_TIMEOUT(!listsSession(view.connections(), pids[2]), serverWaitMs);
        QVERIFY(!view.actionError());
        // C's own session now fails.
        QVERIFY_THROWS_EXCEPTION(std::exception, TaskWait::wait(sessions[2]->execute(QStringLiteral("SELECT 1"))));
        // A and B are still listed and their sessions still answer.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(listsSession(view.connections(), pids[i]));
            QCOMPARE(TaskWait::wait(sessions[i]->execute(QStringLiteral("SELECT 1"))).size(), 1);
        }
    }

    void notPreloadedShowsServerMessage()
    {
        // This config reaches the cluster without pg_stat_statements preloaded, where the
        // extension can be created but not read.
        auto plainAdmin = connectTo(TestServer::config(QStringLiteral("postgres"), ConnectionConfig::SSLMode::disable, true));
        const QString database = QStringLiteral("perf_plain_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        // The database name is quoted with SqlText::quoteIdentifier before it goes into CREATE
        // DATABASE.
        TaskWait::wait(plainAdmin->execute(QStringLiteral("CREATE DATABASE ") + SqlText::quoteIdentifier(database)));

        TestSettings settings;
        AppState state(std::make_shared<MemorySecretStore>(),
                       [](const ConnectionConfig &config) { return std::make_shared<PostgreSQLAdapter>(config); });
        TaskWait::wait(state.connect(TestServer::config(database, ConnectionConfig::SSLMode::disable, true),
                                     TestServer::password(), true));
        PerformanceView view(&state);
        view.resize(900, 600);
        view.show();
        QTRY_COMPARE_WITH_TIMEOUT(view.content(), Content::tab, serverWaitMs);
        // A fresh database on this cluster lacks the extension, so the view offers to install it.
        QCOMPARE(view.statStatementsStatus(), Status::canInstall);
        auto *panel = view.tabView()->findChild<QueryInstallPanel *>();
        QVERIFY(panel);
        QTest::mouseClick(panel->installButton(), Qt::LeftButton);
        // Creating the extension succeeds, so the status becomes installed, but reading its
        // statistics fails and the view switches to its error content.
        QTRY_COMPARE_WITH_TIMEOUT(view.content(), Content::error, serverWaitMs);
        QCOMPARE(view.statStatementsStatus(), Status::installed);
        // The server's own message, which names shared_preload_libraries, is what the error view
        // shows.
        QVERIFY2(view.errorView()->message().contains(QStringLiteral("shared_preload_libraries")),
                 qPrintable(view.errorView()->message()));

        // Retry checks again: still installed, still the server's message.
        QTest::mouseClick(view.errorView()->retryButton(), Qt::LeftButton);
        // A retry finds the same state: installed, with the statistics still unreadable.
        QTRY_COMPARE_WITH_TIMEOUT(view.content(), Content::error, serverWaitMs);
        QVERIFY(view.errorView()->message().contains(QStringLiteral("shared_preload_libraries")));
    }
};

// QTEST_MAIN sets up the application object the widget tests need and runs the slots in
// declaration order.
QTEST_MAIN(TestPerformanceServer)
#include "tst_performanceserver.moc"
