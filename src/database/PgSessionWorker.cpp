#include "database/PgSessionWorker.h"

#include "database/PgClientOutcome.h"
#include "database/PgJob.h"
#include "database/WorkerThreads.h"

#include <exception>
#include <new>
#include <utility>

std::shared_ptr<PgSessionWorker> PgSessionWorker::start(QObject *reports)
{
    auto worker = std::make_shared<PgSessionWorker>();
    worker->m_reports = reports;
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
            if (deliver)
                reportLosses();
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
            job->lossesSeen = m_lossesReported->load();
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
        m_reports = nullptr;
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

// The parameters of an earlier open are forgotten first: after a failed
// open there is nothing to open again, and a statement fails as not
// connected rather than reach the earlier server or database.
PgOutcome PgSessionWorker::open(const PgConnectParams &params)
{
    m_keptSettings.forget();
    m_lastReopenFailure.reset();
    m_lastParams.reset();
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

// Called under `m_mutex` before an outcome is delivered: the loss it met
// (or any since the last report) reaches the interface thread before the
// outcome does, as events posted there are handled in order. A job pushed
// before the interface thread handled it was submitted with the job that
// met the loss, whatever the threads' timing.
void PgSessionWorker::reportLosses()
{
    if (m_lossesPosted == m_losses || !m_reports)
        return;
    m_lossesPosted = m_losses;
    QMetaObject::invokeMethod(
        m_reports, [reported = m_lossesReported, losses = m_losses] { reported->store(losses); },
        Qt::QueuedConnection);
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
