#include "database/PgSession.h"

#include "database/PgJob.h"
#include "database/PgSessionWorker.h"

#include <QPromise>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <optional>
#include <utility>

PgSession::PgSession()
{
#ifdef __GLIBC__
    // Process-wide, set once. A page of rows is many small strings, allocated
    // on a worker and freed later on the interface thread. glibc parks such
    // frees in the worker's arena (its "fast bins") and merges them all at
    // the worker's next larger allocation, which stalls the next statement
    // for several milliseconds. Without fast bins each free merges its own
    // chunk.
    static const bool noFastBins = mallopt(M_MXFAST, 0) == 1;
    Q_UNUSED(noFastBins);
#endif
    m_worker = PgSessionWorker::start(&m_lossReports);
}

// The worker closes the connection and ends on its own; the application's
// exit waits for it (WorkerThreads).
PgSession::~PgSession()
{
    m_worker->retire();
}

QFuture<PgOutcome> PgSession::submit(std::function<PgOutcome(PgSessionWorker &, const PgJob &)> work)
{
    auto job = std::make_shared<PgJob>();
    job->work = std::move(work);
    QFuture<PgOutcome> future = job->promise.future();
    job->promise.reportStarted();
    m_worker->push(std::move(job));
    return future;
}

QFuture<PgOutcome> PgSession::open(PgConnectParams params)
{
    return submit(
        [params = std::move(params)](PgSessionWorker &worker, const PgJob &) { return worker.open(params); });
}

QFuture<PgOutcome> PgSession::close()
{
    const std::shared_ptr<PgSessionWorker> retiring = std::exchange(m_worker, PgSessionWorker::start(&m_lossReports));
    QFuture<PgOutcome> closed = retiring->closedFuture();
    if (!retiring->retire())
        return closed;
    QPromise<PgOutcome> now;
    now.start();
    now.addResult(PgOutcome{});
    now.finish();
    return now.future();
}

QFuture<PgOutcome> PgSession::run(QByteArray sql, PgRowForm form)
{
    return submit([sql = std::move(sql), form](PgSessionWorker &worker, const PgJob &job) {
        return worker.onConnection(job, [&] {
            PgOutcome outcome = worker.runner().runStatement(sql, nullptr, form);
            outcome.page.squeeze();
            return outcome;
        });
    });
}

QFuture<PgOutcome> PgSession::runWithLocalSettings(QByteArray settings, QByteArray sql, PgRowForm form)
{
    return submit(
        [settings = std::move(settings), sql = std::move(sql), form](PgSessionWorker &worker, const PgJob &job) {
            return worker.onConnection(job, [&] {
                PgOutcome outcome =
                    worker.runner().runWithLocalSettings(worker.settingsForTransaction(), settings, sql, form);
                outcome.page.squeeze();
                return outcome;
            });
        });
}

namespace {

// Builds the statement, or returns the outcome of one not sent.
std::optional<PgOutcome> buildStatement(const PgSession::StatementBuilder &build, PgStatement &sql)
{
    PgOutcome unsent;
    unsent.sent = false;
    try {
        sql = build();
    } catch (...) {
        unsent.refusal = std::current_exception();
        return unsent;
    }
    if (sql.sql.isEmpty())
        return unsent;
    return std::nullopt;
}

} // namespace

QFuture<PgOutcome> PgSession::runChangeBuilt(StatementBuilder build)
{
    return submitBuilt(std::move(build), false);
}

QFuture<PgOutcome> PgSession::runSingleRowChangeBuilt(StatementBuilder build)
{
    return submitBuilt(std::move(build), true);
}

QFuture<PgOutcome> PgSession::submitBuilt(StatementBuilder build, bool singleRowChange)
{
    return submit([build = std::move(build), singleRowChange](PgSessionWorker &worker, const PgJob &job) {
        PgStatement sql;
        if (auto refused = buildStatement(build, sql)) {
            refused->connectionUp = worker.connectionUp();
            return std::move(*refused);
        }
        return worker.onConnection(job, [&] {
            return worker.runner().runChange(worker.settingsForTransaction(), sql, singleRowChange);
        });
    });
}

QFuture<PgOutcome> PgSession::runEach(QList<QByteArray> statements, ResultReader reader)
{
    return submit(
        [statements = std::move(statements), reader = std::move(reader)](PgSessionWorker &worker, const PgJob &job) {
            return worker.onConnection(job, [&] {
                PgOutcome outcome;
                for (int i = 0; i < statements.size() && outcome.ok(); ++i)
                    outcome = worker.runner().runStatement(statements[i],
                                                           [&](const pg_result *result) { reader(i, result); });
                return outcome;
            });
        });
}
