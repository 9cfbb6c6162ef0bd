#pragma once

#include "database/PgConnection.h"
#include "database/PgKeptSettings.h"
#include "database/PgOutcome.h"
#include "database/PgRetireSignal.h"
#include "database/PgSession.h"
#include "database/PgStatementRunner.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct PgJob;

// The thread behind one session and its queue: jobs run one after another
// in the order they were pushed; retiring the worker fails the queued jobs
// and the running one at once, wakes it from any wait on the network and
// lets it close its connection and end on its own, resolving
// closedFuture(). It counts the losses of its connection, and opens a lost
// connection again, once, with the parameters of the last successful open,
// for a job pushed after the loss was reported to the interface thread. It
// never talks to libpq itself: connecting is PgConnection's, the session
// settings PgKeptSettings', statements PgStatementRunner's, the cancel
// PgCancelRequest's.
class PgSessionWorker final : public PgRetireSignal {
public:
    // A worker on a thread of its own (WorkerThreads). Once the application
    // is exiting no thread starts: the worker is retired from the start and
    // every job fails at once.
    //
    // `reports` lives on the interface thread: each loss reaches that thread
    // as an event posted to it ahead of the outcome that reports the loss.
    // Retiring the worker lets go of it.
    static std::shared_ptr<PgSessionWorker> start(QObject *reports);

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
    // Gives the current transaction the session's settings.
    PgStatement settingsForTransaction() const { return m_keptSettings.forTransaction(); }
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
    void reportLosses();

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
    // The losses last posted to `m_reports`, which is null once retired.
    quint64 m_lossesPosted = 0;
    QObject *m_reports = nullptr;
    // The losses the interface thread has been told of: a job pushed counts
    // these, not `m_losses`. A job submitted beside the one that meets a loss
    // is pushed before that loss is reported, however late the interface
    // thread is in pushing it, and the worker early in running the other.
    std::shared_ptr<std::atomic<quint64>> m_lossesReported = std::make_shared<std::atomic<quint64>>(0);
    // Resolved once the retired worker has closed its connection.
    std::shared_ptr<QPromise<PgOutcome>> m_closed = std::make_shared<QPromise<PgOutcome>>();

    // Touched on the worker thread only.
    PgConnection m_connection{*this};
    PgStatementRunner m_runner{m_connection, *this};
    PgKeptSettings m_keptSettings;
    // Of the last successful open; none once an open failed.
    std::optional<PgConnectParams> m_lastParams;
    // Why opening the lost connection again failed, until it is lost anew or
    // opened.
    std::optional<PgFailure> m_lastReopenFailure;
};
