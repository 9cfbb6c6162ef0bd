#pragma once

#include "database/DatabaseAdapter.h"
#include "performance/ActiveConnection.h"
#include "performance/CacheRate.h"
#include "performance/IndexStat.h"
#include "performance/QueryStat.h"
#include "performance/SeqScanStat.h"
#include "performance/SessionActivity.h"
#include "performance/TableStat.h"

#include <QCoroTask>
#include <QList>
#include <chrono>
#include <memory>
#include <optional>

// The performance monitor's way to the server: one operation per statistics
// list and per action, each one statement through the adapter it was made
// with. Errors of the adapter reach the caller unchanged. Create it with
// std::make_shared: every operation keeps the service alive until it ends.
class PerformanceService : public std::enable_shared_from_this<PerformanceService> {
public:
    enum class StatStatementsStatus {
        installed,   // the extension exists in the current database
        canInstall,  // the server offers it, the database does not have it
        needsConfig, // the server does not offer it
    };

    explicit PerformanceService(DatabaseAdapterPtr adapter);

    DatabaseAdapterPtr adapter() const { return m_adapter; }
    StatStatementsStatus statStatementsStatus() const { return m_statStatementsStatus; }

    QCoro::Task<void> checkStatStatements();
    QCoro::Task<void> installStatStatements();
    QCoro::Task<void> resetStatStatements();

    // Empty without a statement unless the extension is installed.
    QCoro::Task<QList<QueryStat>> fetchQueryStats();
    QCoro::Task<QList<IndexStat>> fetchUnusedIndexes();
    QCoro::Task<QList<SeqScanStat>> fetchSeqScanTables();
    QCoro::Task<QList<TableStat>> fetchTableStats();
    QCoro::Task<QList<ActiveConnection>> fetchActiveConnections();
    QCoro::Task<QList<CacheRate>> fetchCacheRates();

    // The server's answer is not read: a session that has ended is no error.
    QCoro::Task<void> cancelQuery(qint64 pid);
    QCoro::Task<void> terminateConnection(qint64 pid);

    // The session's state, or nothing when it has ended.
    QCoro::Task<std::optional<SessionActivity>> fetchSessionActivity(qint64 pid);
    // The server acts on a cancel or terminate a moment after it answered.
    // These wait, reading the session again every few milliseconds up to
    // `limit`, until the statement that ran `before` the cancel is no
    // longer running, or until the session has ended.
    QCoro::Task<void> waitForCancel(qint64 pid, SessionActivity before, std::chrono::milliseconds limit);
    QCoro::Task<void> waitForEnd(qint64 pid, std::chrono::milliseconds limit);

    // The statement texts, exactly as sent.
    static QString extensionCountSql();
    static QString availableExtensionCountSql();
    static QString installSql();
    static QString resetSql();
    static QString queryStatsSql();
    static QString unusedIndexesSql();
    static QString seqScanTablesSql();
    static QString tableStatsSql();
    static QString activeConnectionsSql();
    static QString cacheRatesSql();
    static QString cancelSql(qint64 pid);
    static QString terminateSql(qint64 pid);
    static QString sessionActivitySql(qint64 pid);

private:
    QCoro::Task<QString> firstCell(QString sql);

    DatabaseAdapterPtr m_adapter;
    StatStatementsStatus m_statStatementsStatus = StatStatementsStatus::needsConfig;
};
