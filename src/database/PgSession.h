#pragma once

#include "database/PgOutcome.h"

#include <QByteArray>
#include <QFuture>
#include <functional>
#include <memory>

struct pg_result;

// The libpq parameters of one connect, as UTF-8 texts. An empty password
// sends none.
struct PgConnectParams {
    QByteArray host;
    QByteArray port;
    QByteArray user;
    QByteArray password;
    QByteArray database;
    QByteArray sslMode;
};

// One libpq connection driven by a worker thread of its own. Jobs run one
// after another in the order they were submitted; each resolves a QFuture
// that callers on the interface thread can await. The worker never throws:
// failures come back inside the PgOutcome. Destroying a session returns at
// once; the worker finishes the queued jobs, closes the connection and ends.
class PgSession {
public:
    PgSession();
    ~PgSession();

    PgSession(const PgSession &) = delete;
    PgSession &operator=(const PgSession &) = delete;

    // Opens the connection (closing a previous one first). A failure carries
    // libpq's message; when the server refused, it also carries the server's
    // SQLSTATE and message.
    QFuture<PgOutcome> open(PgConnectParams params);
    QFuture<PgOutcome> close();
    // Runs one statement with no parameters and text results; the rows are
    // those of the statement, in the form asked for.
    QFuture<PgOutcome> run(QByteArray sql, PgRowForm form = PgRowForm::values);
    // Runs one statement that must touch exactly one row, in a transaction
    // (or a savepoint inside the caller's transaction) that is rolled back
    // when it touched none or several. affectedRows tells which.
    QFuture<PgOutcome> runSingleRowChange(QByteArray sql);
    // Runs the statements one after another, each read to its end before the
    // next is sent, and hands each result to `reader` on the worker thread
    // (nothing is converted into rows). Stops at the first failure.
    using ResultReader = std::function<void(int index, const pg_result *result)>;
    QFuture<PgOutcome> runEach(QList<QByteArray> statements, ResultReader reader);

private:
    struct Worker;
    QFuture<PgOutcome> submit(std::function<PgOutcome(Worker &)> job);

    std::shared_ptr<Worker> m_worker;
};
