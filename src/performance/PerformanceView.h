#pragma once

#include "performance/ActiveConnection.h"
#include "performance/CacheRate.h"
#include "performance/IndexStat.h"
#include "performance/PerformanceService.h"
#include "performance/PerformanceTab.h"
#include "performance/QueryStat.h"
#include "performance/SeqScanStat.h"
#include "performance/TableStat.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class AppState;
class PerformanceTabBar;
class QLabel;
class QStackedLayout;
class StatsErrorView;
class StatsLoadingView;
class StatsPlaceholder;

// The performance monitor: a tab bar and the content of the selected tab.
// When first shown it makes a statistics service for the adapter that is
// active at that moment and loads the selected tab; it loads only the
// selected tab, again on every tab change, Refresh and Retry, and carries
// out the actions of the tabs (install, reset, cancel, terminate).
class PerformanceView : public QWidget {
    Q_OBJECT
public:
    using Tab = PerformanceTab;
    using StatStatementsStatus = PerformanceService::StatStatementsStatus;
    // What the content area shows, in order of precedence.
    enum class Content { noConnection, loading, error, tab };

    explicit PerformanceView(AppState *state, QWidget *parent = nullptr);
    ~PerformanceView() override;

    Tab selectedTab() const { return m_selectedTab; }
    // Selects a tab; a change starts a load of it.
    void setSelectedTab(Tab tab);

    std::shared_ptr<PerformanceService> service() const { return m_service; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> loadError() const { return m_loadError; }
    StatStatementsStatus statStatementsStatus() const { return m_statStatementsStatus; }
    QList<QueryStat> queryStats() const { return m_queryStats; }
    QList<IndexStat> unusedIndexes() const { return m_unusedIndexes; }
    QList<SeqScanStat> seqScanTables() const { return m_seqScanTables; }
    QList<TableStat> tableStats() const { return m_tableStats; }
    QList<ActiveConnection> connections() const { return m_connections; }
    QList<CacheRate> cacheRates() const { return m_cacheRates; }

    Content content() const;
    PerformanceTabBar *tabBar() const { return m_tabBar; }
    // The view of the selected tab while it is shown, else null.
    QWidget *tabView() const { return m_tabView; }
    StatsErrorView *errorView() const { return m_errorView; }
    // The error of the last reset, cancel or terminate, shown above the
    // content until the next action, Refresh, Retry or tab change.
    std::optional<QString> actionError() const { return m_actionError; }
    QLabel *actionErrorLabel() const { return m_actionErrorLabel; }

    // Makes the service from the adapter active now and loads; without an
    // adapter there is no service and nothing loads. Runs once, when the
    // view is first shown.
    QCoro::Task<void> setUpService();
    // The extension status check, then the selected tab's load.
    QCoro::Task<void> loadAll();
    QCoro::Task<void> loadQueryStats();
    QCoro::Task<void> loadIndexHealth();
    QCoro::Task<void> loadTableStats();
    QCoro::Task<void> loadConnections();
    QCoro::Task<void> loadCacheRates();

    // Actions of the tabs; each starts its own task and returns at once.
    void installExtension();
    void resetStats();
    void cancelQuery(qint64 pid);
    void terminateConnection(qint64 pid);

signals:
    // After every change of what the view shows.
    void contentChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> loadTab(Tab tab);
    QCoro::Task<void> runInstall(std::shared_ptr<PerformanceService> service);
    QCoro::Task<void> runReset(std::shared_ptr<PerformanceService> service);
    QCoro::Task<void> runCancel(std::shared_ptr<PerformanceService> service, qint64 pid);
    QCoro::Task<void> runTerminate(std::shared_ptr<PerformanceService> service, qint64 pid);

    // A user-started reload: the last action's error has been seen.
    void reloadAll();
    void setActionError(std::optional<QString> error);

    // Lists were replaced: the tab showing `tab` must show them.
    void listsChanged(Tab tab);
    void refreshContent();
    void showContent(Content content);
    // Where the keyboard goes when what the content area shows changes
    // under it: never onto an action.
    QWidget *focusTarget(Content content) const;
    QWidget *makeTabView(Tab tab);
    void dropTabView();

    QPointer<AppState> m_appState;
    Tab m_selectedTab = Tab::queryStats;
    std::shared_ptr<PerformanceService> m_service;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    std::optional<QString> m_actionError;
    StatStatementsStatus m_statStatementsStatus = StatStatementsStatus::needsConfig;
    QList<QueryStat> m_queryStats;
    QList<IndexStat> m_unusedIndexes;
    QList<SeqScanStat> m_seqScanTables;
    QList<TableStat> m_tableStats;
    QList<ActiveConnection> m_connections;
    QList<CacheRate> m_cacheRates;

    // Generations: a result is written only by the newest run of its kind.
    int m_loadRun = 0; // runs that show "Loading…": loadAll and install
    int m_queryStatsLoad = 0;
    int m_indexHealthLoad = 0;
    int m_tableStatsLoad = 0;
    int m_connectionsLoad = 0;
    int m_cacheRatesLoad = 0;

    bool m_setUpStarted = false;
    PerformanceTabBar *m_tabBar;
    QLabel *m_actionErrorLabel;
    QWidget *m_content;
    QStackedLayout *m_stack;
    StatsPlaceholder *m_placeholder;
    StatsLoadingView *m_loadingView;
    StatsErrorView *m_errorView;
    QWidget *m_tabView = nullptr;
    std::optional<Tab> m_tabViewTab;
    bool m_tabViewStale = false;
};
