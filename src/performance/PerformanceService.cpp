/*
 * Runs the performance views' statistics queries on a PostgreSQL database through the adapter and
 * turns their rows into stat records with StatRowParser. Each SQL text comes from its own static
 * function, so the text can be checked apart from any connection. checkStatStatements must run
 * before fetchQueryStats returns anything: it sets the pg_stat_statements status that
 * fetchQueryStats tests, and installStatStatements sets it to installed. Cancel and terminate only
 * send the request; waitForCancel and waitForEnd poll pg_stat_activity until the session changes
 * or a time limit passes.
 */
#include "performance/PerformanceService.h"

#include "performance/StatRowParser.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QStringList>

namespace {
// The pause between two polls of a session's activity in waitForCancel and waitForEnd.
constexpr std::chrono::milliseconds sessionPollInterval(20);

// Joins the parts with newlines and no trailing one, so {"SELECT", "  x"} becomes "SELECT\n  x".
QString lines(std::initializer_list<const char *> parts)
{
    QStringList text;
    for (const char *part : parts)
        text.append(QString::fromUtf8(part));
    return text.join(QLatin1Char('\n'));
}
} // namespace

PerformanceService::PerformanceService(DatabaseAdapterPtr adapter) : m_adapter(std::move(adapter)) {}

QString PerformanceService::extensionCountSql()
{
    // The count is cast to text because firstCell compares the cell as a string with "0".
    return QStringLiteral("SELECT COUNT(*)::text FROM pg_extension WHERE extname = 'pg_stat_statements'");
}

QString PerformanceService::availableExtensionCountSql()
{
    return QStringLiteral("SELECT COUNT(*)::text FROM pg_available_extensions WHERE name = 'pg_stat_statements'");
}

QString PerformanceService::installSql()
{
    return QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_stat_statements");
}

QString PerformanceService::resetSql()
{
    return QStringLiteral("SELECT pg_stat_statements_reset()");
}

QString PerformanceService::queryStatsSql()
{
    // hit_percent is NULL for a statement that touched no shared blocks. Statements mentioning
    // pg_stat_statements, such as this one, are left out. Only the current database is counted,
    // slowest mean time first, 100 at most.
    return lines({
        "SELECT",
        "    query,",
        "    calls::text,",
        "    total_exec_time::text,",
        "    mean_exec_time::text,",
        "    rows::text,",
        "    CASE",
        "        WHEN (shared_blks_hit + shared_blks_read) > 0",
        "        THEN ROUND(100.0 * shared_blks_hit / (shared_blks_hit + shared_blks_read), 1)",
        "        ELSE NULL",
        "    END::text AS hit_percent",
        "FROM pg_stat_statements",
        "WHERE dbid = (SELECT oid FROM pg_database WHERE datname = current_database())",
        "  AND query NOT LIKE '%pg_stat_statements%'",
        "ORDER BY pg_stat_statements.mean_exec_time DESC",
        "LIMIT 100",
    });
}

// Indexes of the system catalogs are left out: the statistics view has no
// row for them, so they would all count as never scanned. The schema comes
// along so that the drop statement names the right index when two schemas
// hold indexes of the same name.
QString PerformanceService::unusedIndexesSql()
{
    return lines({
        "SELECT",
        "    t.relname AS table_name,",
        "    i.relname AS index_name,",
        "    COALESCE(s.idx_scan, 0)::text AS idx_scan,",
        "    pg_relation_size(i.oid)::text AS index_size,",
        "    n.nspname AS schema_name",
        "FROM pg_index x",
        "JOIN pg_class i ON i.oid = x.indexrelid",
        "JOIN pg_class t ON t.oid = x.indrelid",
        "JOIN pg_namespace n ON n.oid = t.relnamespace",
        "LEFT JOIN pg_stat_user_indexes s",
        "    ON s.indexrelid = x.indexrelid",
        "WHERE t.relkind = 'r'",
        "  AND n.nspname NOT IN ('pg_catalog', 'information_schema')",
        "  AND NOT x.indisprimary",
        "  AND NOT x.indisunique",
        "  AND i.relname NOT LIKE '%_pkey'",
        "ORDER BY COALESCE(s.idx_scan, 0) ASC, pg_relation_size(i.oid) DESC",
        "LIMIT 50",
    });
}

QString PerformanceService::seqScanTablesSql()
{
    // Only tables scanned sequentially more than 100 times are listed, most scanned first, 30 at
    // most.
    return lines({
        "SELECT",
        "    relname,",
        "    seq_scan::text,",
        "    COALESCE(idx_scan, 0)::text",
        "FROM pg_stat_user_tables",
        "WHERE seq_scan > 100",
        "ORDER BY pg_stat_user_tables.seq_scan DESC",
        "LIMIT 30",
    });
}

QString PerformanceService::tableStatsSql()
{
    // last_vacuum and last_analyze come out as NULL for a table never vacuumed or analyzed.
    return lines({
        "SELECT",
        "    s.relname,",
        "    s.n_live_tup::text,",
        "    s.n_dead_tup::text,",
        "    pg_total_relation_size(s.relid)::text AS total_size,",
        "    pg_relation_size(s.relid)::text AS table_size,",
        "    pg_indexes_size(s.relid)::text AS index_size,",
        "    s.last_vacuum::text,",
        "    s.last_analyze::text,",
        "    s.seq_scan::text,",
        "    COALESCE(s.idx_scan, 0)::text",
        "FROM pg_stat_user_tables s",
        "ORDER BY pg_total_relation_size(s.relid) DESC",
        "LIMIT 100",
    });
}

QString PerformanceService::activeConnectionsSql()
{
    // The service's own session is excluded by pg_backend_pid(). Sessions with no query_start sort
    // last, after the longest-running ones.
    return lines({
        "SELECT",
        "    pid::text,",
        "    usename,",
        "    datname,",
        "    state,",
        "    query,",
        "    EXTRACT(EPOCH FROM (now() - query_start))::text AS duration_seconds",
        "FROM pg_stat_activity",
        "WHERE datname = current_database()",
        "  AND pid <> pg_backend_pid()",
        "ORDER BY EXTRACT(EPOCH FROM (now() - query_start)) DESC NULLS LAST",
    });
}

QString PerformanceService::cacheRatesSql()
{
    // The rate is a fraction rounded to 4 places, so 990 hits and 10 reads give 0.9900. The lowest
    // rates come first, 50 at most.
    return lines({
        "SELECT",
        "    relname,",
        "    CASE",
        "        WHEN (heap_blks_hit + heap_blks_read) > 0",
        "        THEN ROUND(heap_blks_hit::numeric / (heap_blks_hit + heap_blks_read), 4)",
        "        ELSE 1",
        "    END::text AS hit_rate,",
        "    heap_blks_hit::text,",
        "    heap_blks_read::text",
        "FROM pg_statio_user_tables",
        "WHERE (heap_blks_hit + heap_blks_read) > 0",
        "ORDER BY hit_rate ASC",
        "LIMIT 50",
    });
}

QString PerformanceService::cancelSql(qint64 pid)
{
    // pid is a qint64, so %1 becomes only its decimal digits and sign.
    return QStringLiteral("SELECT pg_cancel_backend(%1)").arg(pid);
}

QString PerformanceService::terminateSql(qint64 pid)
{
    return QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid);
}

QString PerformanceService::sessionActivitySql(qint64 pid)
{
    return QStringLiteral("SELECT state, query_start::text FROM pg_stat_activity WHERE pid = %1").arg(pid);
}

QCoro::Task<QString> PerformanceService::firstCell(QString sql)
{
    // Each coroutine holds a shared pointer across its awaits so the service outlives a suspended
    // call. This needs the service to be owned by a std::shared_ptr.
    const auto self = shared_from_this();
    const RowList rows = co_await m_adapter->execute(sql);
    // No row, or a row with no cell, reads as a zero count.
    if (rows.isEmpty() || rows.first().isEmpty())
        co_return QStringLiteral("0");
    // A NULL count is not "0": it reads as a count of something.
    co_return rows.first().first().value_or(QStringLiteral("NULL"));
}

QCoro::Task<void> PerformanceService::checkStatStatements()
{
    const auto self = shared_from_this();
    // Any answer other than "0", including "NULL" from a NULL cell, counts as installed.
    const QString created = co_await firstCell(extensionCountSql());
    if (created != QLatin1String("0")) {
        m_statStatementsStatus = StatStatementsStatus::installed;
        co_return;
    }
    const QString available = co_await firstCell(availableExtensionCountSql());
    // Not installed and not available on the server means the server itself must be configured;
    // available means it can be created.
    m_statStatementsStatus =
        available == QLatin1String("0") ? StatStatementsStatus::needsConfig : StatStatementsStatus::canInstall;
}

QCoro::Task<void> PerformanceService::installStatStatements()
{
    const auto self = shared_from_this();
    co_await m_adapter->execute(installSql());
    // The status changes only after the CREATE EXTENSION call has returned.
    m_statStatementsStatus = StatStatementsStatus::installed;
}

QCoro::Task<void> PerformanceService::resetStatStatements()
{
    const auto self = shared_from_this();
    co_await m_adapter->execute(resetSql());
}

QCoro::Task<QList<QueryStat>> PerformanceService::fetchQueryStats()
{
    const auto self = shared_from_this();
    // Until checkStatStatements or installStatStatements has set the status to installed, no query
    // is sent and the list is empty.
    if (m_statStatementsStatus != StatStatementsStatus::installed)
        co_return QList<QueryStat>();
    const RowList rows = co_await m_adapter->execute(queryStatsSql());
    co_return StatRowParser::all(rows, &StatRowParser::queryStat);
}

QCoro::Task<QList<IndexStat>> PerformanceService::fetchUnusedIndexes()
{
    const auto self = shared_from_this();
    const RowList rows = co_await m_adapter->execute(unusedIndexesSql());
    co_return StatRowParser::all(rows, &StatRowParser::indexStat);
}

QCoro::Task<QList<SeqScanStat>> PerformanceService::fetchSeqScanTables()
{
    const auto self = shared_from_this();
    const RowList rows = co_await m_adapter->execute(seqScanTablesSql());
    co_return StatRowParser::all(rows, &StatRowParser::seqScanStat);
}

QCoro::Task<QList<TableStat>> PerformanceService::fetchTableStats()
{
    const auto self = shared_from_this();
    const RowList rows = co_await m_adapter->execute(tableStatsSql());
    co_return StatRowParser::all(rows, &StatRowParser::tableStat);
}

QCoro::Task<QList<ActiveConnection>> PerformanceService::fetchActiveConnections()
{
    const auto self = shared_from_this();
    const RowList rows = co_await m_adapter->execute(activeConnectionsSql());
    co_return StatRowParser::all(rows, &StatRowParser::activeConnection);
}

QCoro::Task<QList<CacheRate>> PerformanceService::fetchCacheRates()
{
    const auto self = shared_from_this();
    const RowList rows = co_await m_adapter->execute(cacheRatesSql());
    co_return StatRowParser::all(rows, &StatRowParser::cacheRate);
}

QCoro::Task<void> PerformanceService::cancelQuery(qint64 pid)
{
    const auto self = shared_from_this();
    co_await m_adapter->execute(cancelSql(pid));
}

QCoro::Task<void> PerformanceService::terminateConnection(qint64 pid)
{
    const auto self = shared_from_this();
    co_await m_adapter->execute(terminateSql(pid));
}

QCoro::Task<std::optional<SessionActivity>> PerformanceService::fetchSessionActivity(qint64 pid)
{
    const auto self = shared_from_this();
    const RowList rows = co_await m_adapter->execute(sessionActivitySql(pid));
    // No row means the session is no longer listed in pg_stat_activity.
    if (rows.isEmpty() || rows.first().size() < 2)
        co_return std::nullopt;
    const RowValues &row = rows.first();
    // A NULL state or start time reads as an empty string.
    co_return SessionActivity{row[0].value_or(QString()), row[1].value_or(QString())};
}

QCoro::Task<void> PerformanceService::waitForCancel(qint64 pid, SessionActivity before, std::chrono::milliseconds limit)
{
    const auto self = shared_from_this();
    // Only a running query can be cancelled, so any other state returns without polling.
    if (before.state != QLatin1String("active"))
        co_return; // nothing was running, nothing changes
    const QDeadlineTimer deadline(limit);
    for (;;) {
        const std::optional<SessionActivity> now = co_await fetchSessionActivity(pid);
        // Polling stops once the session is gone, leaves the active state, or has started another
        // query (a different query_start). The deadline is tested after each fetch, so at least
        // one poll is made; with a 500 ms limit and 20 ms pauses there are about 25 polls.
        if (!now || now->state != QLatin1String("active") || now->queryStart != before.queryStart
            || deadline.hasExpired())
            co_return;
        co_await QCoro::sleepFor(sessionPollInterval);
    }
}

QCoro::Task<void> PerformanceService::waitForEnd(qint64 pid, std::chrono::milliseconds limit)
{
    const auto self = shared_from_this();
    const QDeadlineTimer deadline(limit);
    for (;;) {
        // Stops as soon as the session's row is gone or the deadline has passed.
        if (!co_await fetchSessionActivity(pid) || deadline.hasExpired())
            co_return;
        co_await QCoro::sleepFor(sessionPollInterval);
    }
}
