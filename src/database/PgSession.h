#pragma once

#include "database/PgConnectParams.h"
#include "database/PgOutcome.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <functional>
#include <memory>

struct pg_result;
struct PgJob;
class PgSessionWorker;

// One libpq connection driven by a worker thread of its own. Jobs run one
// after another in the order they were submitted; each resolves a QFuture
// that callers on the interface thread can await. A future reports its end
// once, also when its result has been taken out of it. The worker never
// throws: failures come back inside the PgOutcome.
//
// A connection that the server or the network ended is opened again, once,
// with the parameters of the last successful open, before the next job that
// needs it; the outcome of every job tells whether the connection is up.
// Only a job submitted after the loss was reported opens it again: jobs
// submitted before the interface thread had handled the report (such as
// those issued together with the one that met the loss) fail with it. A job
// whose future was cancelled is not run. TCP keepalives make a peer that went away unnoticed fail the
// connection within a minute. Whatever a job throws (memory for a page
// that does not fit, for one) comes back as its failure.
//
// Closing or destroying a session never waits on the network: queued jobs
// fail at once, a running statement is cancelled and its job fails at once,
// and the worker closes the connection and ends on its own, at once (a
// connect in progress is given up). The worker thread is joined when it
// has ended, or when the application exits (WorkerThreads).
class PgSession {
public:
    PgSession();
    ~PgSession();

    PgSession(const PgSession &) = delete;
    PgSession &operator=(const PgSession &) = delete;

    // Opens the connection (closing a previous one first). A failure carries
    // libpq's message; when the server refused, it also carries the server's
    // SQLSTATE and message. After a failed open nothing is opened again:
    // statements fail as not connected until an open succeeds.
    QFuture<PgOutcome> open(PgConnectParams params);
    // Closes the connection. Resolves once it is closed, or at once when a
    // statement is still running (the connection closes when it returns).
    // Jobs submitted afterwards run on a new worker.
    QFuture<PgOutcome> close();
    // Runs one statement with no parameters and text results; the rows are
    // those of the statement, in the form asked for.
    QFuture<PgOutcome> run(QByteArray sql, PgRowForm form = PgRowForm::values);
    // Runs a change built on the worker thread in its turn (work in
    // proportion to large values is never done on the interface thread),
    // its values bound to its placeholders, in a transaction (or a savepoint
    // inside the caller's) that sets the session's settings for it alone
    // first: a pooler in transaction mode may run it on a server connection
    // that was never given them, where a value or key text would read
    // otherwise. When `build` throws, nothing is sent and the outcome's
    // `refusal` holds the exception; when it returns an empty text, nothing
    // is sent and the outcome's `sent` is false.
    using StatementBuilder = std::function<PgStatement()>;
    QFuture<PgOutcome> runChangeBuilt(StatementBuilder build);
    // The same, for a change that must touch exactly one row: it is rolled
    // back when it touched none or several. affectedRows tells which.
    QFuture<PgOutcome> runSingleRowChangeBuilt(StatementBuilder build);
    // Runs a read under the session's settings and `settings` (empty, or
    // one statement of SET LOCAL or set_config(..., true) calls), all set
    // for it alone: then `sql`, in a transaction (or a savepoint inside the
    // caller's) that is rolled back afterwards, which ends the settings.
    QFuture<PgOutcome> runWithLocalSettings(QByteArray settings, QByteArray sql, PgRowForm form);
    // Runs the statements one after another, each read to its end before the
    // next is sent, and hands each result to `reader` on the worker thread
    // (nothing is converted into rows). Stops at the first failure.
    using ResultReader = std::function<void(int index, const pg_result *result)>;
    QFuture<PgOutcome> runEach(QList<QByteArray> statements, ResultReader reader);

private:
    QFuture<PgOutcome> submit(std::function<PgOutcome(PgSessionWorker &, const PgJob &)> job);
    QFuture<PgOutcome> submitBuilt(StatementBuilder build, bool singleRowChange);

    // Lives on the session's thread; its workers post the losses they meet
    // to it. Declared before the worker, so that it outlives it.
    QObject m_lossReports;
    std::shared_ptr<PgSessionWorker> m_worker;
};
