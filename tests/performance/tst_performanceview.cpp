// The performance view's loading, errors, tab changes and actions, driven
// by a scripted adapter and real clicks.
#include "FakeConnection.h"

#include "database/DatabaseError.h"
#include "performance/ConnectionsModel.h"
#include "performance/ConnectionsTab.h"
#include "performance/PerformanceTabBar.h"
#include "performance/PerformanceTabButton.h"
#include "performance/PerformanceView.h"
#include "performance/QueryInstallPanel.h"
#include "performance/QueryStatsModel.h"
#include "performance/QueryStatsTab.h"
#include "performance/SessionActionsDelegate.h"
#include "performance/StatsErrorView.h"
#include "performance/StatsTableView.h"
#include "ui/ActionButton.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using Tab = PerformanceTab;
using Content = PerformanceView::Content;
using Status = PerformanceService::StatStatementsStatus;
using Op = FakeAdapter::Op;

namespace {

void scriptInstalled(ScriptedStatsAdapter &adapter)
{
    // Results are keyed by statement text, and the tests below insert again under the same key to
    // change an answer. A count of one makes the view report Status::installed and go on to the
    // selected tab's own query.
    adapter.results.insert(PerformanceService::extensionCountSql(), {cells({"1"})});
}

void scriptCanInstall(ScriptedStatsAdapter &adapter)
{
    // A count of zero installed with one available leads to Status::canInstall. The tests relying
    // on it show the install panel instead of running the query statistics.
    adapter.results.insert(PerformanceService::extensionCountSql(), {cells({"0"})});
    adapter.results.insert(PerformanceService::availableExtensionCountSql(), {cells({"1"})});
}

// Checks that the button exists and is visible before the mouse click, so a hidden or missing
// button fails the test instead of the click being silently lost.
void click(QAbstractButton *button)
{
    QVERIFY(button);
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
}

// Owns the view by value and shows it from the constructor. A view that is only constructed has
// issued no statements yet, as firstContentBeforeSetUpIsPlaceholder checks, so callers wait with
// QTRY for the first load.
struct ShownView {
    PerformanceView view;
    explicit ShownView(AppState *state) : view(state)
    {
        view.resize(900, 600);
        view.show();
    }
    // Goes through click(), so the tab's button must be visible as well as present.
    void clickTab(Tab tab) { click(view.tabBar()->button(tab)); }
};

// The view in an active window after a line edit, so that the keyboard can
// come to it from outside.
struct FocusedWindow {
    // Declared first, so it exists before `before`'s default initializer takes its address. As the
    // last member destroyed, it deletes the child widgets that the raw pointers below refer to.
    QWidget window;
    // Children take part in the default focus chain in the order they are created. Members are
    // built in declaration order, so the chain runs before, view, after.
    QLineEdit *before = new QLineEdit(&window);
    PerformanceView *view;
    QLineEdit *after;
    // `after` is created in the initializer list after `view`, which puts it behind the view in
    // the Tab chain. The keyboard test leaves the view through it.
    explicit FocusedWindow(AppState *state)
        : view(new PerformanceView(state, &window)), after(new QLineEdit(&window))
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(view, 1);
        layout->addWidget(after);
        window.resize(900, 600);
        window.show();
        // Activating the window lets qWaitForWindowActive succeed and lets key clicks move a real
        // focus.
        window.activateWindow();
    }
    // focusWidget() is the child that last held focus within this window. Comparisons keep working
    // while events are still pending.
    QWidget *focus() const { return window.focusWidget(); }
};

// Two statements and two sessions.
void scriptRows(ScriptedStatsAdapter &adapter)
{
    scriptInstalled(adapter);
    // The two statements share most cells but differ in the order some columns sort, which the
    // sorting checks in tabChangeLoadsThatTabOnly depend on.
    adapter.results.insert(PerformanceService::queryStatsSql(),
                           {cells({"SELECT 1", "5", "10", "2", "5", "100"}),
                            cells({"SELECT 2", "5", "10", "1", "5", "100"})});
    // Session 101 is the one the cancel and terminate tests act on. The second row has a null last
    // cell.
    adapter.results.insert(PerformanceService::activeConnectionsSql(),
                           {cells({"101", "bob", "db", "active", "SELECT pg_sleep(60)", "42.5"}),
                            cells({"102", "eve", "db", "idle", "COMMIT", nullptr})});
}
} // namespace

// Each private slot is one test. Every test builds its own FakeConnection, so held operations,
// scripted answers and recorded calls never carry over from one test to the next.
class TestPerformanceView : public QObject {
    Q_OBJECT

private slots:
    void tabLabelsAndHelp()
    {
        TestSettings settings;
        // The connection callback returns nullptr for any config, so the view has no adapter or
        // service to load from.
        AppState state(std::make_shared<MemorySecretStore>(), [](const ConnectionConfig &) { return nullptr; });
        PerformanceView view(&state);
        QStringList labels;
        for (Tab tab : PerformanceTabs::all()) {
            labels.append(view.tabBar()->button(tab)->text());
            QCOMPARE(view.tabBar()->button(tab)->toolTip(), PerformanceTabs::helpText(tab));
            // label() and fromLabel() round-trip for every tab in PerformanceTabs::all().
            QCOMPARE(PerformanceTabs::fromLabel(PerformanceTabs::label(tab)), std::optional<Tab>(tab));
        }
        QCOMPARE(labels, QStringList({"Query Stats", "Index Health", "Table Stats", "Connections", "Cache Rates"}));
        // The match is case-sensitive: a lower-case label gives no tab.
        QVERIFY(!PerformanceTabs::fromLabel(QStringLiteral("query stats")));
        QVERIFY(PerformanceTabs::helpText(Tab::tableStats).contains(QStringLiteral("flagged \u2014 consider")));
        QCOMPARE(view.tabBar()->refreshButton()->toolTip(), QStringLiteral("Refresh"));
    }

    void noAdapterShowsPlaceholder()
    {
        TestSettings settings;
        // Same adapter-less state as above, here with the view shown so that clicks work.
        AppState state(std::make_shared<MemorySecretStore>(), [](const ConnectionConfig &) { return nullptr; });
        ShownView shown(&state);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
        QCOMPARE(shown.view.content(), Content::noConnection);
        QVERIFY(!shown.view.service());
        // With no service there is nothing to refresh, so the button stays disabled.
        QVERIFY(!shown.view.tabBar()->refreshButton()->isEnabled());
        // A tab change still updates the selection and the buttons' selected state. The content
        // remains the placeholder and no load error is recorded.
        shown.clickTab(Tab::tableStats);
        QCOMPARE(shown.view.selectedTab(), Tab::tableStats);
        QVERIFY(shown.view.tabBar()->button(Tab::tableStats)->isSelected());
        QVERIFY(!shown.view.tabBar()->button(Tab::queryStats)->isSelected());
        QCOMPARE(shown.view.content(), Content::noConnection);
        QVERIFY(!shown.view.loadError());
    }

    void firstContentBeforeSetUpIsPlaceholder()
    {
        FakeConnection connection;
        PerformanceView view(&connection.state);
        QCOMPARE(view.content(), Content::noConnection);
        // Construction alone runs nothing; loading starts only later.
        QVERIFY(connection.adapter->calls.isEmpty());
    }

    void setUpLoadsOnlySelectedTab()
    {
        FakeConnection connection;
        scriptInstalled(*connection.adapter);
        connection.adapter->results.insert(PerformanceService::queryStatsSql(),
                                           {cells({"SELECT fast", "5", "10", "2", "5", "100"}),
                                            cells({"SELECT slow", "1", "900", "900", "1", nullptr})});
        // Holding execute keeps every statement pending until release, so the loading state can be
        // observed.
        connection.adapter->hold(Op::execute);
        ShownView shown(&connection.state);
        QTRY_COMPARE(shown.view.content(), Content::loading);
        // Refresh is disabled while a load is running and enabled again once the tab is shown.
        QVERIFY(!shown.view.tabBar()->refreshButton()->isEnabled());
        connection.adapter->release(Op::execute);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        QCOMPARE(shown.view.statStatementsStatus(), Status::installed);
        // Only the status check and the selected tab's own query run. The other tabs' statements
        // are not issued until those tabs are chosen.
        QCOMPARE(connection.adapter->statements(),
                 QStringList({PerformanceService::extensionCountSql(), PerformanceService::queryStatsSql()}));
        auto *tab = qobject_cast<QueryStatsTab *>(shown.view.tabView());
        QVERIFY(tab);
        // Two scripted rows give the count label "2 queries".
        QCOMPARE(tab->findChild<QLabel *>(QStringLiteral("queryCount"))->text(), QStringLiteral("2 queries"));
        QVERIFY(shown.view.tabBar()->refreshButton()->isEnabled());

        // Pressing the selected tab again loads nothing.
        shown.clickTab(Tab::queryStats);
        // A plain QCOMPARE with no wait: re-selecting the current tab changes the content
        // synchronously, or not at all.
        QCOMPARE(shown.view.content(), Content::tab);
        QCOMPARE(connection.adapter->statements().size(), 2);
    }

    void tabChangeLoadsThatTabOnly()
    {
        FakeConnection connection;
        scriptInstalled(*connection.adapter);
        connection.adapter->results.insert(PerformanceService::queryStatsSql(),
                                           {cells({"SELECT 1", "5", "900", "2", "5", "100"}),
                                            cells({"SELECT 2", "5", "10", "1", "5", "100"})});
        connection.adapter->results.insert(PerformanceService::cacheRatesSql(), {cells({"orders", "0.9", "9", "1"})});
        ShownView shown(&connection.state);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        // Sort by total time and select a row: state that lives with the tab view.
        auto *firstTab = qobject_cast<QueryStatsTab *>(shown.view.tabView());
        QVERIFY(firstTab);
        QHeaderView *header = firstTab->table()->horizontalHeader();
        // The click lands 10 pixels inside the total-time header section. That sorts by this
        // column and moves SELECT 2 ahead of SELECT 1.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(QueryStatsModel::totalTimeColumn) + 10, 5));
        QCOMPARE(firstTab->sortedStats().first().query, QStringLiteral("SELECT 2"));
        // Clicking a cell of row 0 selects it, which opens the detail panel.
        QTest::mouseClick(firstTab->table()->viewport(), Qt::LeftButton, {},
                          firstTab->table()->visualRect(firstTab->table()->model()->index(0, 1)).center());
        QVERIFY(firstTab->detailPanel());
        // Cleared so that the statement list below holds only what the tab change runs.
        connection.adapter->calls.clear();

        connection.adapter->hold(Op::execute);
        shown.clickTab(Tab::cacheRates);
        // Checked without waiting: the tab click switches to loading at once while the held
        // statements stay pending.
        QCOMPARE(shown.view.content(), Content::loading);
        connection.adapter->release(Op::execute);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        // Every tab load runs the extension count again before its own query.
        QCOMPARE(connection.adapter->statements(),
                 QStringList({PerformanceService::extensionCountSql(), PerformanceService::cacheRatesSql()}));
        QCOMPARE(shown.view.cacheRates().size(), 1);
        QCOMPARE(shown.view.queryStats().size(), 2); // kept, not reloaded

        // Back to the first tab: reloaded, with the initial sort (mean time,
        // largest first) and no selection.
        connection.adapter->calls.clear();
        // Returning builds a new QueryStatsTab, so the sort and selection made on the old one are
        // gone even though the data is reloaded.
        shown.clickTab(Tab::queryStats);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        QCOMPARE(connection.adapter->statements().last(), PerformanceService::queryStatsSql());
        auto *backTab = qobject_cast<QueryStatsTab *>(shown.view.tabView());
        QVERIFY(backTab);
        QCOMPARE(backTab->sortedStats().first().query, QStringLiteral("SELECT 1"));
        // The initial sort is the mean-time column, descending, which puts SELECT 1 first in this
        // script.
        QCOMPARE(backTab->table()->horizontalHeader()->sortIndicatorSection(), int(QueryStatsModel::meanTimeColumn));
        QCOMPARE(backTab->table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QVERIFY(!backTab->selectedStat());
        QVERIFY(!backTab->detailPanel());
    }

    void failedStatusCheckShowsErrorAndRetry()
    {
        FakeConnection connection;
        scriptInstalled(*connection.adapter);
        connection.adapter->results.insert(PerformanceService::cacheRatesSql(), {cells({"orders", "0.9", "9", "1"})});
        ShownView shown(&connection.state);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        shown.clickTab(Tab::cacheRates);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        QCOMPARE(shown.view.cacheRates().size(), 1);

        // From here the status check fails. The cache-rates answer is also emptied, so a load that
        // replaced the data would show zero rows.
        connection.adapter->failStatement(PerformanceService::extensionCountSql(),
                                          DatabaseError::queryFailed(QStringLiteral("boom")));
        connection.adapter->results.insert(PerformanceService::cacheRatesSql(), {});
        click(shown.view.tabBar()->refreshButton());
        QTRY_COMPARE(shown.view.content(), Content::error);
        // The adapter's error is shown with the "Query failed: " prefix.
        QCOMPARE(shown.view.errorView()->message(), QStringLiteral("Query failed: boom"));
        // A failed load keeps the previous rows and the last known extension status.
        QCOMPARE(shown.view.cacheRates().size(), 1);
        QCOMPARE(shown.view.statStatementsStatus(), Status::installed);
        // Refresh stays enabled in the error state, giving a second way to retry.
        QVERIFY(shown.view.tabBar()->refreshButton()->isEnabled());

        // Once the check succeeds, Retry reloads and the empty cache-rates answer now replaces the
        // old row.
        connection.adapter->succeedStatement(PerformanceService::extensionCountSql());
        click(shown.view.errorView()->retryButton());
        QTRY_COMPARE(shown.view.content(), Content::tab);
        QVERIFY(!shown.view.loadError());
        QCOMPARE(shown.view.cacheRates().size(), 0);
    }

    // The tab bar is one stop of the Tab chain, with a visible ring; Left
    // and Right select the neighbouring tabs and the focus goes with them.
    void tabBarByKeyboard()
    {
        FakeConnection connection;
        scriptRows(*connection.adapter);
        FocusedWindow shown(&connection.state);
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        PerformanceView &view = *shown.view;
        PerformanceTabBar *bar = view.tabBar();
        QTRY_COMPARE(view.content(), Content::tab);

        shown.before->setFocus(Qt::OtherFocusReason);
        // Taken while the before edit has focus, as a reference image for the focus-ring check.
        const QImage unfocused = bar->button(Tab::queryStats)->grab().toImage();
        // Tab from before lands on the selected tab's button, which is the only tab-bar stop.
        QTest::keyClick(shown.before, Qt::Key_Tab);
        QCOMPARE(shown.focus(), bar->button(Tab::queryStats));
        QVERIFY2(bar->button(Tab::queryStats)->grab().toImage() != unfocused, "no focus ring on the tab");

        QTest::keyClick(shown.focus(), Qt::Key_Right);
        QCOMPARE(view.selectedTab(), Tab::indexHealth);
        QCOMPARE(shown.focus(), bar->button(Tab::indexHealth));
        QTRY_COMPARE(view.content(), Content::tab);
        // Three more presses move from Index Health through Table Stats and Connections to Cache
        // Rates, the fifth and last tab.
        QTest::keyClick(shown.focus(), Qt::Key_Right);
        QTest::keyClick(shown.focus(), Qt::Key_Right);
        QTest::keyClick(shown.focus(), Qt::Key_Right);
        QCOMPARE(view.selectedTab(), Tab::cacheRates);
        QTest::keyClick(shown.focus(), Qt::Key_Right);
        // Right on the last tab does not wrap around.
        QCOMPARE(view.selectedTab(), Tab::cacheRates);
        QTest::keyClick(shown.focus(), Qt::Key_Left);
        QCOMPARE(view.selectedTab(), Tab::connections);
        QCOMPARE(shown.focus(), bar->button(Tab::connections));
        QTRY_COMPARE(view.content(), Content::tab);
        // Checked again after the load completes: replacing the content must not take focus from
        // the tab button.
        QCOMPARE(shown.focus(), bar->button(Tab::connections));

        // Tab goes on past the other tabs to Refresh, the tab's table and
        // out of the view; Shift+Tab comes back the same way.
        auto *sessions = qobject_cast<ConnectionsTab *>(view.tabView());
        QVERIFY(sessions);
        // From the Connections button one Tab reaches Refresh, passing Cache Rates, which is not a
        // stop.
        QTest::keyClick(shown.focus(), Qt::Key_Tab);
        QCOMPARE(shown.focus(), bar->refreshButton());
        QTest::keyClick(shown.focus(), Qt::Key_Tab);
        QCOMPARE(shown.focus(), sessions->table());
        QTest::keyClick(shown.focus(), Qt::Key_Tab);
        QCOMPARE(shown.focus(), shown.after);
        QTest::keyClick(shown.focus(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(shown.focus(), sessions->table());
        QTest::keyClick(shown.focus(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(shown.focus(), bar->refreshButton());
        QTest::keyClick(shown.focus(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(shown.focus(), bar->button(Tab::connections));
        QTest::keyClick(shown.focus(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(shown.focus(), shown.before);
    }

    void focusNeverFallsOnAnAction_data()
    {
        // Each row names how the content is replaced while the keyboard is inside the view.
        QTest::addColumn<QString>("how");
        QTest::newRow("Retry") << QStringLiteral("retry");
        QTest::newRow("Refresh") << QStringLiteral("refresh");
        QTest::newRow("tab change") << QStringLiteral("tab");
        QTest::newRow("Reset Stats") << QStringLiteral("reset");
    }

    // When the content is replaced under the keyboard, the focus goes to the
    // new tab's table (or the tab bar), never to "Reset Stats": a second
    // Space resets nothing.
    void focusNeverFallsOnAnAction()
    {
        QFETCH(QString, how);
        FakeConnection connection;
        scriptRows(*connection.adapter);
        FocusedWindow shown(&connection.state);
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        PerformanceView &view = *shown.view;
        QTRY_COMPARE(view.content(), Content::tab);
        // Null means the expected focus is the new Query Stats table. Only the Refresh row expects
        // Refresh itself.
        QWidget *expected = nullptr;

        if (how == QStringLiteral("retry")) {
            // Makes Refresh fail so that Retry has something to retry. The check then succeeds
            // before Space is pressed on Retry.
            connection.adapter->failStatement(PerformanceService::extensionCountSql(),
                                              DatabaseError::queryFailed(QStringLiteral("boom")));
            click(view.tabBar()->refreshButton());
            QTRY_COMPARE(view.content(), Content::error);
            connection.adapter->succeedStatement(PerformanceService::extensionCountSql());
            // TabFocusReason makes the focus look as if the keyboard brought it there.
            view.errorView()->retryButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(view.errorView()->retryButton(), Qt::Key_Space);
        } else if (how == QStringLiteral("refresh")) {
            view.tabBar()->refreshButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(view.tabBar()->refreshButton(), Qt::Key_Space);
            // Back on Refresh once the statistics are in.
            expected = view.tabBar()->refreshButton();
        } else if (how == QStringLiteral("tab")) {
            // From the Query Stats table to Connections and back, by mouse.
            auto *queries = qobject_cast<QueryStatsTab *>(view.tabView());
            QVERIFY(queries);
            // A click on a cell gives the Query Stats table focus before the tab change.
            QTest::mouseClick(queries->table()->viewport(), Qt::LeftButton, {},
                              queries->table()->visualRect(queries->table()->model()->index(0, 1)).center());
            QCOMPARE(shown.focus(), queries->table());
            click(view.tabBar()->button(Tab::connections));
            QTRY_COMPARE(view.content(), Content::tab);
            auto *sessions = qobject_cast<ConnectionsTab *>(view.tabView());
            QVERIFY(sessions);
            // Focus that was on the old table moves to the new tab's table.
            QCOMPARE(shown.focus(), sessions->table());
            click(view.tabBar()->button(Tab::queryStats));
        } else {
            // Found by object name inside the current tab view. Space on it must run the reset
            // statement before focus is checked.
            auto *reset = view.tabView()->findChild<ActionButton *>(QStringLiteral("resetStats"));
            reset->setFocus(Qt::TabFocusReason);
            QTest::keyClick(reset, Qt::Key_Space);
            QTRY_VERIFY(connection.adapter->statements().contains(PerformanceService::resetSql()));
        }
        QTRY_COMPARE(view.content(), Content::tab);
        auto *queries = qobject_cast<QueryStatsTab *>(view.tabView());
        QVERIFY(queries);
        // Waited for with QTRY, since focus may move only after the new content is in place.
        QTRY_COMPARE(shown.focus(), expected ? expected : queries->table());

        connection.adapter->calls.clear();
        // A second Space on whatever now holds focus. qWait(0) lets any queued work run, so a
        // reset it started would be recorded.
        QTest::keyClick(shown.focus(), Qt::Key_Space);
        QTest::qWait(0);
        QVERIFY(!connection.adapter->statements().contains(PerformanceService::resetSql()));
    }

    void indexHealthFailures_data()
    {
        QTest::addColumn<bool>("unusedFails");
        QTest::addColumn<bool>("seqFails");
        QTest::addColumn<QString>("error");
        // Each row sets which of the two index-health queries fails and the load error expected.
        QTest::newRow("unused indexes fail") << true << false << "Query failed: unused";
        QTest::newRow("sequential scans fail") << false << true << "Query failed: seq";
        // When both fail, the unused-indexes error is the one reported.
        QTest::newRow("both fail: the first one's error") << true << true << "Query failed: unused";
    }
    void indexHealthFailures()
    {
        QFETCH(bool, unusedFails);
        QFETCH(bool, seqFails);
        QFETCH(QString, error);
        FakeConnection connection;
        scriptInstalled(*connection.adapter);
        connection.adapter->results.insert(PerformanceService::unusedIndexesSql(), {cells({"t", "i", "0", "8192", "public"})});
        connection.adapter->results.insert(PerformanceService::seqScanTablesSql(), {cells({"t", "500", "3"})});
        ShownView shown(&connection.state);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        shown.clickTab(Tab::indexHealth);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        // The first load fills both lists with one row each.
        QCOMPARE(shown.view.unusedIndexes().size(), 1);

        // Both answers are emptied, so whichever query succeeds on refresh would empty its list if
        // results were applied.
        connection.adapter->results.insert(PerformanceService::unusedIndexesSql(), {});
        connection.adapter->results.insert(PerformanceService::seqScanTablesSql(), {});
        if (unusedFails)
            connection.adapter->failStatement(PerformanceService::unusedIndexesSql(),
                                              DatabaseError::queryFailed(QStringLiteral("unused")));
        if (seqFails)
            connection.adapter->failStatement(PerformanceService::seqScanTablesSql(),
                                              DatabaseError::queryFailed(QStringLiteral("seq")));
        click(shown.view.tabBar()->refreshButton());
        QTRY_COMPARE(shown.view.content(), Content::error);
        QCOMPARE(shown.view.loadError(), std::optional<QString>(error));
        // Both lists keep their rows even when only the other query failed, so a partial success
        // is not applied.
        QCOMPARE(shown.view.unusedIndexes().size(), 1);
        QCOMPARE(shown.view.seqScanTables().size(), 1);
    }

    void installExtension()
    {
        FakeConnection connection;
        scriptCanInstall(*connection.adapter);
        connection.adapter->results.insert(PerformanceService::queryStatsSql(),
                                           {cells({"SELECT 1", "5", "10", "2", "5", "100"})});
        ShownView shown(&connection.state);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        // With Status::canInstall the query statistics are not asked for, and the tab shows the
        // install panel.
        QCOMPARE(shown.view.statStatementsStatus(), Status::canInstall);
        QVERIFY(!connection.adapter->statements().contains(PerformanceService::queryStatsSql()));
        auto *panel = shown.view.tabView()->findChild<QueryInstallPanel *>();
        QVERIFY(panel);

        connection.adapter->hold(Op::execute);
        click(panel->installButton());
        // Checked at once: the install click switches to loading while the held statements wait.
        QCOMPARE(shown.view.content(), Content::loading);
        connection.adapter->release(Op::execute);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        QCOMPARE(shown.view.statStatementsStatus(), Status::installed);
        // After a successful install the status is updated in both the view and its service, and
        // the statistics are loaded into a table.
        QCOMPARE(shown.view.service()->statStatementsStatus(), Status::installed);
        QCOMPARE(shown.view.queryStats().size(), 1);
        QVERIFY(shown.view.tabView()->findChild<QTableView *>());
    }

    void failedInstallKeepsStatus()
    {
        FakeConnection connection;
        scriptCanInstall(*connection.adapter);
        // Only the install statement fails, so the status check and the panel appear as usual.
        connection.adapter->failStatement(PerformanceService::installSql(),
                                          DatabaseError::queryFailed(QStringLiteral("permission denied")));
        ShownView shown(&connection.state);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        click(shown.view.tabView()->findChild<QueryInstallPanel *>()->installButton());
        QTRY_COMPARE(shown.view.content(), Content::error);
        QCOMPARE(shown.view.errorView()->message(), QStringLiteral("Query failed: permission denied"));
        // A failed install leaves the status at canInstall in both the view and the service.
        QCOMPARE(shown.view.statStatementsStatus(), Status::canInstall);
        QCOMPARE(shown.view.service()->statStatementsStatus(), Status::canInstall);
    }

    void installedButQueryLoadFails()
    {
        FakeConnection connection;
        scriptCanInstall(*connection.adapter);
        connection.adapter->failStatement(PerformanceService::queryStatsSql(),
                                          DatabaseError::queryFailed(QStringLiteral("not preloaded")));
        ShownView shown(&connection.state);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        // Calls the view's install directly instead of clicking. The install succeeds, but the
        // query statistics that follow fail.
        shown.view.installExtension();
        QTRY_COMPARE(shown.view.content(), Content::error);
        // The status moves to installed even though the data load after it failed.
        QCOMPARE(shown.view.statStatementsStatus(), Status::installed);
        QCOMPARE(shown.view.loadError(), std::optional<QString>(QStringLiteral("Query failed: not preloaded")));
    }

    void failedResetShowsErrorAndReloads()
    {
        FakeConnection connection;
        scriptInstalled(*connection.adapter);
        connection.adapter->results.insert(PerformanceService::queryStatsSql(),
                                           {cells({"SELECT 1", "5", "10", "2", "5", "100"})});
        // The reset fails, but the test expects a full reload after it all the same.
        connection.adapter->failStatement(PerformanceService::resetSql(),
                                          DatabaseError::queryFailed(QStringLiteral("permission denied")));
        ShownView shown(&connection.state);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        QVERIFY(!shown.view.actionErrorLabel()->isVisible());
        connection.adapter->calls.clear();
        click(shown.view.tabView()->findChild<ActionButton *>(QStringLiteral("resetStats")));
        // Reset, status check and query statistics: three statements, waited for before the
        // content is checked.
        QTRY_COMPARE(connection.adapter->statements().size(), 3);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        QCOMPARE(connection.adapter->statements(),
                 QStringList({PerformanceService::resetSql(), PerformanceService::extensionCountSql(),
                              PerformanceService::queryStatsSql()}));
        // A failed action does not count as a load error. It goes to the separate action error
        // label, and the tab stays shown.
        QVERIFY(!shown.view.loadError());
        QCOMPARE(shown.view.actionError(), std::optional<QString>(QStringLiteral("Query failed: permission denied")));
        QVERIFY(shown.view.actionErrorLabel()->isVisible());
        QCOMPARE(shown.view.actionErrorLabel()->text(), QStringLiteral("Query failed: permission denied"));
        // The label shows server text as plain text, never as rich text.
        QCOMPARE(shown.view.actionErrorLabel()->textFormat(), Qt::PlainText);

        // Refresh starts afresh without it.
        click(shown.view.tabBar()->refreshButton());
        QTRY_COMPARE(shown.view.content(), Content::tab);
        QVERIFY(!shown.view.actionError());
        QVERIFY(!shown.view.actionErrorLabel()->isVisible());
    }

    void cancelAndTerminateReloadSessionsInPlace_data()
    {
        // The action is stored as an int because SessionActionsDelegate::Action is cast in and out
        // of the data table.
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("statements");
        // Built for session id 101, the first row of the script below.
        const QString activity = PerformanceService::sessionActivitySql(101);
        const QString cancel = PerformanceService::cancelSql(101);
        const QString terminate = PerformanceService::terminateSql(101);
        const QString reload = PerformanceService::activeConnectionsSql();
        // The session ran a statement before the cancel and is idle after it:
        // a cancel that took is awaited (the session is read again), one the
        // server refused is not.
        QTest::newRow("cancel") << int(SessionActionsDelegate::Action::cancel) << false
                                << QStringList({activity, cancel, activity, reload});
        // A refused cancel skips the second activity read and goes straight to the reload.
        QTest::newRow("cancel denied") << int(SessionActionsDelegate::Action::cancel) << true
                                       << QStringList({activity, cancel, reload});
        // After a terminate the session is read until it has gone.
        QTest::newRow("kill") << int(SessionActionsDelegate::Action::kill) << false
                              << QStringList({terminate, activity, reload});
        // A refused terminate goes straight to reloading the sessions.
        QTest::newRow("kill denied") << int(SessionActionsDelegate::Action::kill) << true
                                     << QStringList({terminate, reload});
    }
    void cancelAndTerminateReloadSessionsInPlace()
    {
        QFETCH(int, action);
        QFETCH(bool, fails);
        QFETCH(QStringList, statements);
        FakeConnection connection;
        scriptInstalled(*connection.adapter);
        connection.adapter->results.insert(PerformanceService::activeConnectionsSql(),
                                           {cells({"101", "bob", "db", "active", "SELECT pg_sleep(60)", "42.5"}),
                                            cells({"102", "eve", "db", "idle", "COMMIT", nullptr})});
        // The statement made to fail is the action itself: index 1 for a cancel, after the first
        // activity read, and index 0 for a terminate.
        if (fails)
            connection.adapter->failStatement(statements.at(action == int(SessionActionsDelegate::Action::cancel) ? 1 : 0),
                                              DatabaseError::queryFailed(QStringLiteral("denied")));
        ShownView shown(&connection.state);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        shown.clickTab(Tab::connections);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        auto *tab = qobject_cast<ConnectionsTab *>(shown.view.tabView());
        QVERIFY(tab);
        // Selects row 1, session 102. This selection must survive the in-place reload.
        QTest::mouseClick(tab->table()->viewport(), Qt::LeftButton, {},
                          tab->table()->visualRect(tab->table()->model()->index(1, 1)).center());
        QCOMPARE(tab->selectedIds(), QList<qint64>{102});

        // From now on the session list no longer has 101, so the reload shows one row.
        connection.adapter->results.insert(PerformanceService::activeConnectionsSql(),
                                           {cells({"102", "eve", "db", "idle", "COMMIT", nullptr})});
        const QString activity = PerformanceService::sessionActivitySql(101);
        connection.adapter->results.insert(activity, {cells({"active", "2026-01-01 10:00:00+00"})});
        connection.adapter->calls.clear();
        connection.adapter->hold(Op::execute);
        // The actions cell of row 0, session 101. buttonRect() gives the action's button within
        // that cell, so the click hits the right action.
        const QRect cell = tab->table()->visualRect(tab->table()->model()->index(0, ConnectionsModel::actionsColumn));
        QTest::mouseClick(tab->table()->viewport(), Qt::LeftButton, {},
                          SessionActionsDelegate::buttonRect(cell, SessionActionsDelegate::Action(action)).center());
        // Only the first statement has been issued while execute is held.
        QCOMPARE(connection.adapter->statements(), statements.mid(0, 1));
        // releaseOne lets exactly one held statement finish, so the second can be observed before
        // the later answers change.
        connection.adapter->releaseOne(Op::execute);
        QTRY_COMPARE(connection.adapter->statements(), statements.mid(0, 2));
        // From here on the statement has stopped, or the session has gone.
        if (action == int(SessionActionsDelegate::Action::cancel))
            connection.adapter->results.insert(activity, {cells({"idle", "2026-01-01 10:00:00+00"})});
        else
            connection.adapter->results.remove(activity);
        connection.adapter->release(Op::execute);
        QTRY_COMPARE(shown.view.connections().size(), 1);
        // The same tab object is kept, which is why the selection of 102 survives.
        QCOMPARE(shown.view.tabView(), tab); // never replaced by "Loading…"
        QCOMPARE(shown.view.content(), Content::tab);
        QCOMPARE(tab->connections().size(), 1);
        QCOMPARE(tab->selectedIds(), QList<qint64>{102});
        QCOMPARE(connection.adapter->statements(), statements);
        QCOMPARE(shown.view.actionError(), fails ? std::optional<QString>(QStringLiteral("Query failed: denied"))
                                                 : std::optional<QString>());
        // The label is shown only when the action failed.
        QCOMPARE(shown.view.actionErrorLabel()->isVisible(), fails);
    }

    // After a cancel the sessions are reloaded only once the statement that
    // ran has stopped: the session is read again until then.
    void cancelWaitsForTheServerToAct()
    {
        FakeConnection connection;
        scriptInstalled(*connection.adapter);
        const QString activity = PerformanceService::sessionActivitySql(101);
        connection.adapter->results.insert(PerformanceService::activeConnectionsSql(),
                                           {cells({"101", "bob", "db", "active", "SELECT pg_sleep(60)", "42.5"})});
        // The session reads as active until this answer changes, so the view keeps polling it
        // after the cancel.
        connection.adapter->results.insert(activity, {cells({"active", "2026-01-01 10:00:00+00"})});
        ShownView shown(&connection.state);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        shown.clickTab(Tab::connections);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        auto *tab = qobject_cast<ConnectionsTab *>(shown.view.tabView());
        QVERIFY(tab);

        connection.adapter->calls.clear();
        connection.adapter->hold(Op::execute);
        const QRect cell = tab->table()->visualRect(tab->table()->model()->index(0, ConnectionsModel::actionsColumn));
        QTest::mouseClick(tab->table()->viewport(), Qt::LeftButton, {},
                          SessionActionsDelegate::buttonRect(cell, SessionActionsDelegate::Action::cancel).center());
        connection.adapter->releaseOne(Op::execute); // the session before the cancel: active
        // After each single release, wait until the next statement is issued and held. This pins
        // down one step at a time.
        QTRY_COMPARE(connection.adapter->waiting(Op::execute), 1);
        connection.adapter->releaseOne(Op::execute); // the cancel
        QTRY_COMPARE(connection.adapter->waiting(Op::execute), 1);
        connection.adapter->releaseOne(Op::execute); // still the same statement
        QTRY_COMPARE(connection.adapter->waiting(Op::execute), 1);
        // Two activity reads after the cancel, both still active, and no reload yet.
        QCOMPARE(connection.adapter->statements(),
                 QStringList({activity, PerformanceService::cancelSql(101), activity, activity}));
        // Once the session reads idle, the view stops polling and reloads the session list.
        connection.adapter->results.insert(activity, {cells({"idle", "2026-01-01 10:00:00+00"})});
        connection.adapter->results.insert(PerformanceService::activeConnectionsSql(),
                                           {cells({"101", "bob", "db", "idle", "SELECT pg_sleep(60)", "43.0"})});
        connection.adapter->release(Op::execute);
        // The reloaded row carries the new state, so the reload came after the idle read.
        QTRY_COMPARE(shown.view.connections().first().state, QStringLiteral("idle"));
        QCOMPARE(connection.adapter->statements(),
                 QStringList({activity, PerformanceService::cancelSql(101), activity, activity,
                              PerformanceService::activeConnectionsSql()}));
    }

    void lateResultOfOlderRunIsDropped()
    {
        FakeConnection connection;
        scriptInstalled(*connection.adapter);
        connection.adapter->results.insert(PerformanceService::queryStatsSql(),
                                           {cells({"SELECT 1", "5", "10", "2", "5", "100"})});
        ShownView shown(&connection.state);
        QTRY_COMPARE(shown.view.content(), Content::tab);

        connection.adapter->hold(Op::execute);
        // Starts one run, then the tab click starts a newer one. Both status checks are held.
        click(shown.view.tabBar()->refreshButton());
        shown.clickTab(Tab::tableStats);
        // Scripted after the click is safe, because nothing runs past the held checks before
        // release.
        connection.adapter->results.insert(PerformanceService::tableStatsSql(),
                                           {cells({"t", "1", "0", "8192", "8192", "0", nullptr, nullptr, "0", "0"})});
        // The first run's check completes; it must neither load nor end the
        // loading state of the newer run.
        connection.adapter->releaseOne(Op::execute);
        // Lets anything queued by the released check run before the content is inspected.
        QCoreApplication::processEvents();
        QCOMPARE(shown.view.content(), Content::loading);
        connection.adapter->release(Op::execute);
        QTRY_COMPARE(shown.view.content(), Content::tab);
        QCOMPARE(shown.view.tableStats().size(), 1);
        // The query statistics ran only in the initial load. The stale run did not continue to its
        // own query.
        QCOMPARE(connection.adapter->statements().count(PerformanceService::queryStatsSql()), 1);
    }

    void deletedWhileLoading()
    {
        FakeConnection connection;
        scriptInstalled(*connection.adapter);
        connection.adapter->hold(Op::execute);
        // On the heap so it can be deleted while its first status check is still held.
        auto *shown = new ShownView(&connection.state);
        // Makes sure the check has been issued and is pending before the view is deleted.
        QTRY_COMPARE(connection.adapter->waiting(Op::execute), 1);
        delete shown;
        // The status check answers after the view is gone (the release runs
        // the rest of the load at once): nothing may go on from its answer,
        // so the query statistics are never asked for.
        connection.adapter->release(Op::execute);
        QCoreApplication::processEvents();
        QCOMPARE(connection.adapter->statements(), QStringList{PerformanceService::extensionCountSql()});
    }
};

// QTEST_MAIN creates the application object and runs each private slot of TestPerformanceView in
// declaration order.
QTEST_MAIN(TestPerformanceView)
#include "tst_performanceview.moc"
