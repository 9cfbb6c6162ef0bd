#pragma once

#include "database/PgOutcome.h"

#include <QFutureInterface>
#include <QtGlobal>
#include <functional>

class PgSessionWorker;

// One piece of work submitted to a session worker, and the future its
// submitter awaits: the work itself, and resolving that future exactly once,
// whether by the worker that ran the job, by the worker that dropped it
// (pushed to it or queued on it when it was retired), or when it is let go
// of unresolved. Which job runs when, and under which lock its fields are
// set, is the worker's; a job never runs itself.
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
