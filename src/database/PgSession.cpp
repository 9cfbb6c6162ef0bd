#include "database/PgSession.h"

#include "database/PgClientOutcome.h"
#include "database/PgConnection.h"
#include "database/PgKeptSettings.h"
#include "database/PgRetireSignal.h"
#include "database/PgStatementRunner.h"
#include "database/WorkerThreads.h"

#include <QFutureInterface>
#include <QPromise>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

// One piece of work submitted to a session worker, and the future its
// submitter awaits: the work itself, and resolving that future exactly once,
// whether by the worker that ran the job, by the session that dropped it,
// or when it is let go of unresolved. Which job runs when, and under which
// lock its fields are set, is the worker's; a job never runs itself.
struct PgJob {
    std::function<PgOutcome(PgSessionWorker &, const PgJob &)> work;
    // The producing end of the job's future. Not a QPromise: a QPromise that
    // goes while its future does not read as finished reports the future
    // cancelled and finished once more, and a future whose result has been
    // taken out (as the adapter takes it) no longer reads as finished. The
    // worker may let go of a job after its result was taken (a job settled
    // when the session was closed; a worker held up right after settling
    // one), and that second report resumed a coroutine that had awaited the
    // job and ended since.
    QFutureInterface<PgOutcome> promise;
    bool settled = false; // guarded by the worker's mutex
    // Set by the one party that resolves the job; read when it goes.
    bool resolved = false;
    // How many times the worker had lost its connection when the job was
    // submitted; set under the worker's mutex.
    quint64 lossesSeen = 0;

    ~PgJob();

    void resolve(PgOutcome outcome)
    {
        resolved = true;
        promise.reportResult(std::move(outcome));
        promise.reportFinished();
    }
};

// The thread behind one session and its queue: jobs run one after another
// in the order they were pushed; retiring the worker fails the queued jobs
// and the running one at once, wakes it from any wait on the network and
// lets it close its connection and end on its own, resolving `closed`. It
// counts the losses of its connection, and opens a lost connection again,
// once, with the parameters of the last successful open, for a job pushed
// after the loss was reported. It never talks to libpq itself: connecting is
// PgConnection's, the session settings PgKeptSettings', statements and their
// cancel PgStatementRunner's.
class PgSessionWorker final : public PgRetireSignal {
public:
    // A worker on a thread of its own (WorkerThreads). Once the application
    // is exiting no thread starts: the worker is retired from the start and
    // every job fails at once.
    static std::shared_ptr<PgSessionWorker> start();

    PgSessionWorker();

    void push(std::shared_ptr<PgJob> job);
    // Called from the interface thread. Queued jobs and the running one fail
    // at once; the worker wakes from any wait on the network, cancels a
    // running statement (unless the process is exiting), closes the
    // connection and ends. Returns whether a job was running.
    bool retire(bool processExiting = false);
    // Resolved once the retired worker has closed its connection.
    QFuture<PgOutcome> closedFuture() const { return m_closed->future(); }

    bool isRetired() override;
    bool isExiting() override;

    // For the jobs, on the worker thread.
    // Opens the connection anew: the session settings and the failure of a
    // reopen are those of a first open.
    PgOutcome open(const PgConnectParams &params);
    PgOutcome onConnection(const PgJob &job, const std::function<PgOutcome()> &body);
    PgStatementRunner &runner() { return m_runner; }
    bool connectionUp() const { return m_connection.isUp(); }

private:
    void loop();
    PgOutcome runJob(PgJob &job);
    PgOutcome abandonedJob(PgFailure failure);
    static PgOutcome notRunOutcome();
    PgOutcome openConnection(const PgConnectParams &p);
    void noteLoss();
    bool lossSeenBy(const PgJob &job);
    PgOutcome lostOutcome() const;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by `m_mutex`.
    std::deque<std::shared_ptr<PgJob>> m_jobs;
    std::shared_ptr<PgJob> m_running;
    bool m_retired = false;
    // The process is ending: the connection is dropped without a word to
    // the server, so that nothing waits on the network.
    bool m_exiting = false;
    // How many times a job found the connection lost, or failed to open it
    // again.
    quint64 m_losses = 0;
    // Resolved once the retired worker has closed its connection.
    std::shared_ptr<QPromise<PgOutcome>> m_closed = std::make_shared<QPromise<PgOutcome>>();

    // Touched on the worker thread only.
    PgConnection m_connection{*this};
    PgStatementRunner m_runner{m_connection, *this};
    PgKeptSettings m_keptSettings;
    std::optional<PgConnectParams> m_lastParams; // of the last successful open
    // Why opening the lost connection again failed, until it is lost anew or
    // opened.
    std::optional<PgFailure> m_lastReopenFailure;
};

// A job let go of unresolved still ends its future: nothing awaits it for
// ever.
PgJob::~PgJob()
{
    if (!resolved)
        resolve(PgClientOutcome::closed());
}

std::shared_ptr<PgSessionWorker> PgSessionWorker::start()
{
    auto worker = std::make_shared<PgSessionWorker>();
    // Once the application is exiting no thread starts: the worker is
    // retired from the start and every job fails at once.
    if (!WorkerThreads::start([worker] { worker->loop(); }, [worker] { worker->retire(true); })) {
        worker->retire(true);
        // No loop will close a connection: there is none, and closing it
        // is done now.
        worker->m_closed->addResult(PgOutcome{});
        worker->m_closed->finish();
    }
    return worker;
}

PgSessionWorker::PgSessionWorker()
{
    m_closed->start();
}

void PgSessionWorker::loop()
{
    for (;;) {
        std::shared_ptr<PgJob> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_retired || !m_jobs.empty(); });
            if (m_jobs.empty())
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_running = job;
        }
        PgOutcome outcome = runJob(*job);
        bool deliver = false;
        {
            std::lock_guard lock(m_mutex);
            m_running.reset();
            deliver = !job->settled;
            job->settled = true;
        }
        if (deliver)
            job->resolve(std::move(outcome));
    }
    m_connection.close();
    m_lastParams.reset();
    m_closed->addResult(PgOutcome{});
    m_closed->finish();
}

// A job whose future was cancelled is not run. Nothing a job does may
// end the thread: whatever it throws becomes its failure.
PgOutcome PgSessionWorker::runJob(PgJob &job)
{
    if (job.promise.isCanceled())
        return notRunOutcome();
    try {
        return job.work(*this, job);
    } catch (const std::bad_alloc &) {
        return abandonedJob(PgClientOutcome::outOfMemory());
    } catch (const std::exception &error) {
        return abandonedJob(PgClientOutcome::failure(QStringLiteral("The statement failed in this client: ")
                                                     + QString::fromLocal8Bit(error.what())));
    } catch (...) {
        return abandonedJob(PgClientOutcome::failure(QStringLiteral("The statement failed in this client.")));
    }
}

// A job that threw may have left a statement half read: the connection
// is not trusted with the next one and is opened again for it.
PgOutcome PgSessionWorker::abandonedJob(PgFailure failure)
{
    PgOutcome outcome;
    outcome.failure = std::move(failure);
    if (m_connection.isInStatement())
        m_connection.close();
    outcome.connectionUp = connectionUp();
    return outcome;
}

void PgSessionWorker::push(std::shared_ptr<PgJob> job)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_retired) {
            job->lossesSeen = m_losses;
            m_jobs.push_back(std::move(job));
            job = nullptr;
        }
    }
    if (job) {
        job->resolve(PgClientOutcome::closed());
        return;
    }
    m_wake.notify_one();
}

PgOutcome PgSessionWorker::notRunOutcome()
{
    PgOutcome outcome;
    outcome.sent = false;
    outcome.failure =
        PgClientOutcome::failure(QStringLiteral("The statement was not run: nothing waits for it any more."));
    return outcome;
}

bool PgSessionWorker::retire(bool processExiting)
{
    std::deque<std::shared_ptr<PgJob>> dropped;
    std::shared_ptr<PgJob> abandoned;
    {
        std::lock_guard lock(m_mutex);
        m_retired = true;
        m_exiting = m_exiting || processExiting;
        dropped.swap(m_jobs);
        if (m_running && !m_running->settled) {
            abandoned = m_running;
            abandoned->settled = true;
        }
    }
    m_wake.notify_one();
    signalRetired();
    for (const auto &job : dropped)
        job->resolve(PgClientOutcome::closed());
    if (abandoned)
        abandoned->resolve(PgClientOutcome::closed());
    return abandoned != nullptr;
}

bool PgSessionWorker::isRetired()
{
    std::lock_guard lock(m_mutex);
    return m_retired;
}

bool PgSessionWorker::isExiting()
{
    std::lock_guard lock(m_mutex);
    return m_exiting;
}

PgOutcome PgSessionWorker::open(const PgConnectParams &params)
{
    m_keptSettings.forget();
    m_lastReopenFailure.reset();
    return openConnection(params);
}

// Connects, and gives the connection the session's settings; a connection
// that could not be given them is closed.
PgOutcome PgSessionWorker::openConnection(const PgConnectParams &p)
{
    PgOutcome outcome = m_connection.open(p);
    if (!outcome.ok())
        return outcome;
    if (PgOutcome settled = m_keptSettings.apply(m_runner); !settled.ok()) {
        m_connection.close();
        settled.connectionUp = false;
        return settled;
    }
    m_lastParams = p;
    return outcome;
}

void PgSessionWorker::noteLoss()
{
    std::lock_guard lock(m_mutex);
    ++m_losses;
}

bool PgSessionWorker::lossSeenBy(const PgJob &job)
{
    std::lock_guard lock(m_mutex);
    return job.lossesSeen == m_losses;
}

// What a job that may not open the lost connection again reports: the
// loss; or, when opening it again failed since the loss, that failure,
// which is the answer to the caller's attempt too (the jobs issued
// beside the one that tried may be the caller's own retry).
PgOutcome PgSessionWorker::lostOutcome() const
{
    PgOutcome outcome;
    outcome.connectionUp = false;
    if (m_lastReopenFailure) {
        outcome.failure = *m_lastReopenFailure;
        outcome.reconnectFailed = true;
    } else {
        outcome.failure = PgClientOutcome::failure(QStringLiteral("The connection to the server was lost."));
    }
    return outcome;
}

// Runs `body` on the connection. A connection that was open before and
// has been lost since is opened again first, once, when that fails the
// body does not run. Only a job submitted after the caller could learn
// of the loss opens it again: the jobs queued with the one that met the
// loss (such as the page read issued beside a count that failed) fail
// with it, and so do the jobs queued behind a reopen that failed.
PgOutcome PgSessionWorker::onConnection(const PgJob &job, const std::function<PgOutcome()> &body)
{
    if (m_lastParams && !connectionUp()) {
        if (!lossSeenBy(job))
            return lostOutcome();
        const PgConnectParams params = *m_lastParams;
        PgOutcome reopened = openConnection(params);
        if (!reopened.ok()) {
            if (!isRetired()) {
                noteLoss();
                reopened.reconnectFailed = true;
                m_lastReopenFailure = reopened.failure;
            }
            return reopened;
        }
        m_lastReopenFailure.reset();
    }
    // Closed before the statement was sent (or while reconnecting): the
    // job is no longer wanted.
    if (isRetired())
        return PgClientOutcome::closed();
    const bool wasUp = connectionUp();
    PgOutcome outcome = body();
    outcome.connectionUp = connectionUp();
    if (wasUp && !outcome.connectionUp && m_lastParams) {
        m_lastReopenFailure.reset();
        noteLoss();
    }
    return outcome;
}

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
    m_worker = PgSessionWorker::start();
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
    const std::shared_ptr<PgSessionWorker> retiring = std::exchange(m_worker, PgSessionWorker::start());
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
                PgOutcome outcome = worker.runner().runWithLocalSettings(settings, sql, form);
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

QFuture<PgOutcome> PgSession::runBuilt(StatementBuilder build)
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
            return singleRowChange ? worker.runner().runSingleRowChange(sql) : worker.runner().runStatement(sql);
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
