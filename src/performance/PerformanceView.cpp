/*
 * Hosts the performance monitor: a tab bar, an error line for actions, and a stacked content area
 * showing no-connection, loading, error or the selected tab's view. The service is made on first
 * show from the active adapter. loadAll checks the extension, then loads only the selected tab's
 * lists. Each asynchronous step holds a QPointer guard and a run or ticket counter, and drops its
 * result if the view is gone or a newer run has started. refreshContent derives the page from the
 * service, loading flag and error, and keeps keyboard focus in the content area across page swaps.
 */
#include "performance/PerformanceView.h"

#include "database/AppState.h"
#include "database/UserFacingError.h"
#include "performance/CacheRatesTab.h"
#include "performance/ConnectionsTab.h"
#include "performance/FocusChain.h"
#include "performance/IndexHealthTab.h"
#include "performance/PerformanceTabBar.h"
#include "performance/PerformanceTabButton.h"
#include "performance/QueryStatsTab.h"
#include "performance/StatStyle.h"
#include "performance/StatsErrorView.h"
#include "performance/StatsLoadingView.h"
#include "performance/StatsPlaceholder.h"
#include "performance/StatsTableView.h"
#include "performance/TableStatsTab.h"
#include "ui/ActionButton.h"
#include "ui/WrappingLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
// How long a cancel or terminate may take to show before the sessions are
// reloaded anyway.
constexpr std::chrono::milliseconds actionSettleLimit(2000);

// A task's outcome with its exception turned into text: capture sets value on success and error on
// failure, never both.
template <typename T>
struct Fetched {
    std::optional<T> value;
    std::optional<QString> error;
};

// Rethrows to reach the exception's type: standard exceptions get the user-facing wording, and
// anything else gets a fixed message.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return userFacingDescription(e);
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}

template <typename T>
QCoro::Task<Fetched<T>> capture(QCoro::Task<T> task)
{
    Fetched<T> fetched;
    try {
        fetched.value.emplace(co_await std::move(task));
    } catch (...) {
        fetched.error = describe(std::current_exception());
    }
    co_return fetched;
}

struct Done {
    std::optional<QString> error;
};

// Same as capture, but for tasks without a value; error stays empty on success.
QCoro::Task<Done> captureVoid(QCoro::Task<void> task)
{
    Done done;
    try {
        co_await std::move(task);
    } catch (...) {
        done.error = describe(std::current_exception());
    }
    co_return done;
}
} // namespace

PerformanceView::PerformanceView(AppState *state, QWidget *parent) : QWidget(parent), m_appState(state)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabBar = new PerformanceTabBar(this);
    connect(m_tabBar, &PerformanceTabBar::tabClicked, this, &PerformanceView::setSelectedTab);
    connect(m_tabBar, &PerformanceTabBar::refreshClicked, this, &PerformanceView::reloadAll);
    layout->addWidget(m_tabBar);

    m_actionErrorLabel = new WrappingLabel(QString(), this);
    m_actionErrorLabel->setFont(StatStyle::caption());
    QPalette red = m_actionErrorLabel->palette();
    red.setColor(QPalette::WindowText, StatStyle::red());
    m_actionErrorLabel->setPalette(red);
    m_actionErrorLabel->setObjectName(QStringLiteral("actionError"));
    m_actionErrorLabel->setContentsMargins(12, 6, 12, 6);
    m_actionErrorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_actionErrorLabel->hide();
    layout->addWidget(m_actionErrorLabel);

    auto *content = new QWidget(this);
    m_content = content;
    m_stack = new QStackedLayout(content);
    m_placeholder = new StatsPlaceholder(QStringLiteral("network.slash"), QStringLiteral("No Connection"),
                                         QStringLiteral("Connect to a database to view performance stats."), content);
    m_loadingView = new StatsLoadingView(content);
    m_errorView = new StatsErrorView(content);
    connect(m_errorView, &StatsErrorView::retryClicked, this, &PerformanceView::reloadAll);
    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_loadingView);
    m_stack->addWidget(m_errorView);
    layout->addWidget(content, 1);
    // Shows the no-connection page until the first show creates the service.
    refreshContent();
}

PerformanceView::~PerformanceView() = default;

void PerformanceView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Setup runs once, on the first show; later shows keep the loaded lists.
    if (m_setUpStarted)
        return;
    m_setUpStarted = true;
    setUpService();
}

void PerformanceView::setSelectedTab(Tab tab)
{
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    // With a service the load shows "Loading…" at once: a tab view built
    // here from the lists of the tab's last load would go unseen.
    if (!m_service)
        refreshContent();
    reloadAll();
}

void PerformanceView::reloadAll()
{
    // A manual reload or a tab switch clears a leftover action error before loading.
    setActionError(std::nullopt);
    loadAll();
}

void PerformanceView::setActionError(std::optional<QString> error)
{
    m_actionError = std::move(error);
    m_actionErrorLabel->setText(m_actionError.value_or(QString()));
    m_actionErrorLabel->setVisible(m_actionError.has_value());
    emit contentChanged();
}

// The order sets the priority: a missing service beats loading, and loading hides an earlier error
// until the new run ends.
PerformanceView::Content PerformanceView::content() const
{
    if (!m_service)
        return Content::noConnection;
    if (m_isLoading)
        return Content::loading;
    if (m_loadError)
        return Content::error;
    return Content::tab;
}

QCoro::Task<void> PerformanceView::setUpService()
{
    // Without an app state or an active adapter, the view stays on the no-connection page and
    // nothing loads.
    const DatabaseAdapterPtr adapter = m_appState ? m_appState->activeAdapter() : nullptr;
    if (!adapter) {
        m_service.reset();
        refreshContent();
        co_return;
    }
    m_service = std::make_shared<PerformanceService>(adapter);
    refreshContent();
    co_await loadAll();
}

QCoro::Task<void> PerformanceView::loadAll()
{
    QPointer<PerformanceView> guard(this);
    const std::shared_ptr<PerformanceService> service = m_service;
    if (!service)
        co_return;
    // m_loadRun is shared with runInstall; bumping it makes any earlier run drop its result after
    // its next await.
    const int run = ++m_loadRun;
    m_isLoading = true;
    // Cleared now so that content() reports loading instead of the old error.
    m_loadError.reset();
    refreshContent();

    const Done checked = co_await captureVoid(service->checkStatStatements());
    if (!guard || run != m_loadRun)
        co_return; // a newer run owns the view's loading state now
    if (checked.error) {
        m_loadError = checked.error;
        m_isLoading = false;
        refreshContent();
        co_return;
    }
    // Copied only after a successful check, so a failed check leaves the previous status.
    m_statStatementsStatus = service->statStatementsStatus();

    // loadTab records its own failure in m_loadError; the flag is cleared below either way, and
    // content() then shows the error page.
    co_await loadTab(m_selectedTab);
    if (!guard || run != m_loadRun)
        co_return;
    m_isLoading = false;
    refreshContent();
}

QCoro::Task<void> PerformanceView::loadTab(Tab tab)
{
    switch (tab) {
    case Tab::queryStats: co_await loadQueryStats(); break;
    case Tab::indexHealth: co_await loadIndexHealth(); break;
    case Tab::tableStats: co_await loadTableStats(); break;
    case Tab::connections: co_await loadConnections(); break;
    case Tab::cacheRates: co_await loadCacheRates(); break;
    }
}

QCoro::Task<void> PerformanceView::loadQueryStats()
{
    QPointer<PerformanceView> guard(this);
    const std::shared_ptr<PerformanceService> service = m_service;
    if (!service)
        co_return;
    // A ticket per list: when two loads of the same list overlap, e.g. a Refresh and the reload
    // after an install, only the newest writes the list.
    const int ticket = ++m_queryStatsLoad;
    auto fetched = co_await capture(service->fetchQueryStats());
    if (!guard || ticket != m_queryStatsLoad)
        co_return;
    if (fetched.error) {
        m_loadError = fetched.error;
    } else {
        m_queryStats = std::move(*fetched.value);
        listsChanged(Tab::queryStats);
    }
    refreshContent();
}

QCoro::Task<void> PerformanceView::loadIndexHealth()
{
    QPointer<PerformanceView> guard(this);
    const std::shared_ptr<PerformanceService> service = m_service;
    if (!service)
        co_return;
    const int ticket = ++m_indexHealthLoad;
    // Both statements start at once; a failure of the first wins.
    auto unusedTask = capture(service->fetchUnusedIndexes());
    auto seqScanTask = capture(service->fetchSeqScanTables());
    auto unused = co_await std::move(unusedTask);
    auto seqScans = co_await std::move(seqScanTask);
    if (!guard || ticket != m_indexHealthLoad)
        co_return;
    // The tab needs both lists, so on either error neither list is replaced.
    if (unused.error) {
        m_loadError = unused.error;
    } else if (seqScans.error) {
        m_loadError = seqScans.error;
    } else {
        m_unusedIndexes = std::move(*unused.value);
        m_seqScanTables = std::move(*seqScans.value);
        listsChanged(Tab::indexHealth);
    }
    refreshContent();
}

QCoro::Task<void> PerformanceView::loadTableStats()
{
    QPointer<PerformanceView> guard(this);
    const std::shared_ptr<PerformanceService> service = m_service;
    if (!service)
        co_return;
    const int ticket = ++m_tableStatsLoad;
    auto fetched = co_await capture(service->fetchTableStats());
    if (!guard || ticket != m_tableStatsLoad)
        co_return;
    if (fetched.error) {
        m_loadError = fetched.error;
    } else {
        m_tableStats = std::move(*fetched.value);
        listsChanged(Tab::tableStats);
    }
    refreshContent();
}

QCoro::Task<void> PerformanceView::loadConnections()
{
    QPointer<PerformanceView> guard(this);
    const std::shared_ptr<PerformanceService> service = m_service;
    if (!service)
        co_return;
    const int ticket = ++m_connectionsLoad;
    auto fetched = co_await capture(service->fetchActiveConnections());
    if (!guard || ticket != m_connectionsLoad)
        co_return;
    if (fetched.error) {
        m_loadError = fetched.error;
    } else {
        m_connections = std::move(*fetched.value);
        listsChanged(Tab::connections);
    }
    refreshContent();
}

QCoro::Task<void> PerformanceView::loadCacheRates()
{
    QPointer<PerformanceView> guard(this);
    const std::shared_ptr<PerformanceService> service = m_service;
    if (!service)
        co_return;
    const int ticket = ++m_cacheRatesLoad;
    auto fetched = co_await capture(service->fetchCacheRates());
    if (!guard || ticket != m_cacheRatesLoad)
        co_return;
    if (fetched.error) {
        m_loadError = fetched.error;
    } else {
        m_cacheRates = std::move(*fetched.value);
        listsChanged(Tab::cacheRates);
    }
    refreshContent();
}

void PerformanceView::installExtension()
{
    if (!m_service)
        return;
    setActionError(std::nullopt);
    runInstall(m_service);
}

QCoro::Task<void> PerformanceView::runInstall(std::shared_ptr<PerformanceService> service)
{
    QPointer<PerformanceView> guard(this);
    // A new run number lets a later Refresh supersede the install; m_loadError is left as it was.
    const int run = ++m_loadRun;
    m_isLoading = true;
    refreshContent();
    const Done installed = co_await captureVoid(service->installStatStatements());
    if (!guard)
        co_return;
    if (installed.error) {
        // The failure is shown only if no newer run has taken over; a superseded install just
        // stops.
        if (run == m_loadRun) {
            m_loadError = installed.error;
            m_isLoading = false;
            refreshContent();
        }
        co_return;
    }
    // After installing, the status is read back and only the query stats list is reloaded.
    m_statStatementsStatus = service->statStatementsStatus();
    co_await loadQueryStats();
    if (!guard || run != m_loadRun)
        co_return;
    m_isLoading = false;
    refreshContent();
}

void PerformanceView::resetStats()
{
    if (!m_service)
        return;
    setActionError(std::nullopt);
    runReset(m_service);
}

QCoro::Task<void> PerformanceView::runReset(std::shared_ptr<PerformanceService> service)
{
    QPointer<PerformanceView> guard(this);
    // Reset does not touch the loading state; loadAll below runs whether or not the reset failed,
    // so an error line and fresh lists can show together.
    const Done reset = co_await captureVoid(service->resetStatStatements());
    if (!guard)
        co_return;
    if (reset.error)
        setActionError(reset.error);
    co_await loadAll();
}

void PerformanceView::cancelQuery(qint64 pid)
{
    if (!m_service)
        return;
    setActionError(std::nullopt);
    runCancel(m_service, pid);
}

QCoro::Task<void> PerformanceView::runCancel(std::shared_ptr<PerformanceService> service, qint64 pid)
{
    QPointer<PerformanceView> guard(this);
    // What the session runs now, to tell when the cancel has taken effect.
    const auto before = co_await capture(service->fetchSessionActivity(pid));
    // A failed read of the session does not stop the cancel; it only skips the wait below.
    const Done cancelled = co_await captureVoid(service->cancelQuery(pid));
    if (!guard)
        co_return;
    if (cancelled.error) {
        setActionError(cancelled.error);
    } else if (before.value && *before.value) {
        co_await captureVoid(service->waitForCancel(pid, **before.value, actionSettleLimit));
        if (!guard)
            co_return;
    }
    // Reloads the sessions after an error or a timed-out wait too, so the list shows what the
    // server reports now.
    co_await loadConnections();
}

void PerformanceView::terminateConnection(qint64 pid)
{
    if (!m_service)
        return;
    setActionError(std::nullopt);
    runTerminate(m_service, pid);
}

QCoro::Task<void> PerformanceView::runTerminate(std::shared_ptr<PerformanceService> service, qint64 pid)
{
    QPointer<PerformanceView> guard(this);
    const Done terminated = co_await captureVoid(service->terminateConnection(pid));
    if (!guard)
        co_return;
    if (terminated.error) {
        setActionError(terminated.error);
    } else {
        // The wait's own error is ignored; at most actionSettleLimit, 2000 ms, passes before the
        // reload.
        co_await captureVoid(service->waitForEnd(pid, actionSettleLimit));
        if (!guard)
            co_return;
    }
    co_await loadConnections();
}

// Only the view of the tab whose list changed needs work: the connections tab takes the new list
// in place, keeping its widget, while any other tab view is marked stale so that showContent
// rebuilds it.
void PerformanceView::listsChanged(Tab tab)
{
    if (!m_tabView || m_tabViewTab != tab)
        return;
    if (auto *connectionsTab = qobject_cast<ConnectionsTab *>(m_tabView))
        connectionsTab->setConnections(m_connections);
    else
        m_tabViewStale = true;
}

void PerformanceView::refreshContent()
{
    m_tabBar->setSelectedTab(m_selectedTab);
    // Refresh can be pressed only with a service and while no load is running.
    m_tabBar->setRefreshEnabled(m_service && !m_isLoading);
    // When the keyboard is in the content area and the page under it goes,
    // Qt hands the focus to the next control of the chain or the first one
    // of the new page, which can be "Reset Stats" or "Install Extension":
    // park it on the area itself and place it once the new page shows.
    const QPointer<QWidget> focused = window()->focusWidget();
    // m_content itself counts, so focus parked there during loading is still treated as inside the
    // content area.
    const bool focusInContent = focused && (focused == m_content || m_content->isAncestorOf(focused));
    const QWidget *pageBefore = m_stack->currentWidget();
    if (focusInContent)
        m_content->setFocus(Qt::OtherFocusReason);
    showContent(content());
    if (focusInContent) {
        // If the page did not change, focus goes back to the widget that had it; otherwise it goes
        // to the new page's target, e.g. Retry on the error page.
        QWidget *target = m_stack->currentWidget() == pageBefore ? focused.data() : focusTarget(content());
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    }
    emit contentChanged();
}

QWidget *PerformanceView::focusTarget(Content content) const
{
    switch (content) {
    case Content::noConnection:
        return m_tabBar->selectedButton();
    case Content::loading:
        return nullptr; // stays on the content area until the load ends
    case Content::error:
        return m_errorView->retryButton();
    case Content::tab:
        break;
    }
    // On a tab page a table takes the focus when there is one: the query stats table if the tab
    // has it, or the sessions table unless the tab shows its placeholder; otherwise the selected
    // tab button does.
    if (auto *queryStats = qobject_cast<QueryStatsTab *>(m_tabView); queryStats && queryStats->table())
        return queryStats->table();
    if (auto *sessions = qobject_cast<ConnectionsTab *>(m_tabView); sessions && !sessions->showsPlaceholder())
        return sessions->table();
    return m_tabBar->selectedButton();
}

void PerformanceView::showContent(Content content)
{
    switch (content) {
    case Content::noConnection:
        dropTabView();
        m_stack->setCurrentWidget(m_placeholder);
        break;
    case Content::loading:
        dropTabView();
        m_stack->setCurrentWidget(m_loadingView);
        break;
    case Content::error:
        dropTabView();
        // content() returns error only while m_loadError holds a value, so the dereference has
        // one.
        m_errorView->setMessage(*m_loadError);
        m_stack->setCurrentWidget(m_errorView);
        break;
    case Content::tab:
        // The view is rebuilt when it is missing, built for another tab, or marked stale by
        // listsChanged; otherwise the existing view is shown again with its state.
        if (!m_tabView || m_tabViewTab != m_selectedTab || m_tabViewStale) {
            dropTabView();
            m_tabView = makeTabView(m_selectedTab);
            m_tabViewTab = m_selectedTab;
            m_stack->addWidget(m_tabView);
            FocusChain::placeAfter(m_tabBar->refreshButton(), m_tabView);
        }
        m_stack->setCurrentWidget(m_tabView);
        break;
    }
}

QWidget *PerformanceView::makeTabView(Tab tab)
{
    switch (tab) {
    case Tab::queryStats: {
        // Only the query stats and connections tabs send requests back; their signals are
        // connected here and cut in dropTabView.
        auto *view = new QueryStatsTab(m_queryStats, m_statStatementsStatus);
        connect(view, &QueryStatsTab::installRequested, this, &PerformanceView::installExtension);
        connect(view, &QueryStatsTab::resetRequested, this, &PerformanceView::resetStats);
        return view;
    }
    case Tab::indexHealth:
        return new IndexHealthTab(m_unusedIndexes, m_seqScanTables);
    case Tab::tableStats:
        return new TableStatsTab(m_tableStats);
    case Tab::connections: {
        auto *view = new ConnectionsTab(m_connections);
        connect(view, &ConnectionsTab::cancelQueryRequested, this, &PerformanceView::cancelQuery);
        connect(view, &ConnectionsTab::terminateConnectionRequested, this, &PerformanceView::terminateConnection);
        return view;
    }
    case Tab::cacheRates:
        return new CacheRatesTab(m_cacheRates);
    }
    // Reached only for a value outside the enumerators; an empty widget still gives the stack a
    // page.
    return new QWidget;
}

void PerformanceView::dropTabView()
{
    // Cleared even without a view, so the flag never carries over to the next view built.
    m_tabViewStale = false;
    if (!m_tabView)
        return;
    // The tab may be in the middle of emitting the signal that led here.
    m_stack->removeWidget(m_tabView);
    m_tabView->hide();
    m_tabView->disconnect(this);
    // Disconnecting first stops further requests from reaching this view; deletion waits for the
    // event loop, so a signal still being emitted finishes on a live object.
    m_tabView->deleteLater();
    m_tabView = nullptr;
    m_tabViewTab.reset();
}
