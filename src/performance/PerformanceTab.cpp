/*
 * Maps each performance tab to its label and tooltip text, and maps a label back to its tab. The
 * order of all() is the order in which the tab bar builds its buttons. fromLabel walks that same
 * list, so a label only resolves to a tab that is listed there.
 */
#include "performance/PerformanceTab.h"

namespace PerformanceTabs {

QList<PerformanceTab> all()
{
    // PerformanceTabBar adds one button per entry in this sequence, so reordering it moves the
    // buttons and changes which neighbour Left and Right select.
    return {PerformanceTab::queryStats, PerformanceTab::indexHealth, PerformanceTab::tableStats,
            PerformanceTab::connections, PerformanceTab::cacheRates};
}

QString label(PerformanceTab tab)
{
    switch (tab) {
    case PerformanceTab::queryStats: return QStringLiteral("Query Stats");
    case PerformanceTab::indexHealth: return QStringLiteral("Index Health");
    case PerformanceTab::tableStats: return QStringLiteral("Table Stats");
    case PerformanceTab::connections: return QStringLiteral("Connections");
    case PerformanceTab::cacheRates: return QStringLiteral("Cache Rates");
    }
    // Reached only for a value outside the named enumerators, such as a cast integer, and yields
    // an empty string.
    return {};
}

QString helpText(PerformanceTab tab)
{
    switch (tab) {
    case PerformanceTab::queryStats:
        return QStringLiteral("Execution statistics for each query pattern from pg_stat_statements \u2014 call count, "
                              "mean and total execution time, and shared buffer cache hit rate. Shows the top 100 "
                              "slowest queries by mean time.");
    case PerformanceTab::indexHealth:
        return QStringLiteral("Indexes with zero or near-zero scans since the last stats reset (candidates for "
                              "removal), and tables with a high ratio of sequential scans to index scans (candidates "
                              "for new indexes).");
    case PerformanceTab::tableStats:
        return QStringLiteral("Size, live and dead row counts, bloat ratio, and last vacuum/analyze timestamps per "
                              "table. Dead rows above 20% of total rows are flagged \u2014 consider running VACUUM.");
    case PerformanceTab::connections:
        return QStringLiteral("Live sessions connected to this database from pg_stat_activity. Shows the query each "
                              "session is running, how long it has been running, and its state. Queries running "
                              "longer than 30 seconds are highlighted.");
    case PerformanceTab::cacheRates:
        return QStringLiteral("Shared buffer cache hit rate per table from pg_statio_user_tables. A hit rate below "
                              "95% means PostgreSQL is reading blocks from disk rather than memory \u2014 consider "
                              "increasing shared_buffers or adding RAM.");
    }
    return {};
}

std::optional<PerformanceTab> fromLabel(const QString &text)
{
    // A linear search over the listed labels. QString comparison is exact and case-sensitive, so
    // "query stats" yields nullopt.
    for (PerformanceTab tab : all()) {
        if (label(tab) == text)
            return tab;
    }
    return std::nullopt;
}

} // namespace PerformanceTabs
