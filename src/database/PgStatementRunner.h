#pragma once

#include "database/PgOutcome.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

struct pg_conn;
struct pg_result;
class PgConnection;
class PgRetireSignal;

// Running statements on a session worker's connection and reading their
// results: rows into the outcome (converted, or as a page of the server's
// bytes), the server's failure fields, a COPY the client does not take part
// in, and the transaction or savepoint wrapped around a change or a read
// with local settings. When the worker is retired while it waits
// on the server, the statement is cancelled (unless the process is exiting)
// and the connection closed.
// Never opens a connection and never touches the worker's queue.
class PgStatementRunner {
public:
    PgStatementRunner(PgConnection &connection, PgRetireSignal &retirement);

    PgStatementRunner(const PgStatementRunner &) = delete;
    PgStatementRunner &operator=(const PgStatementRunner &) = delete;

    // Sends one statement; `read` sees the result of a successful one.
    // Without a reader the rows go into the outcome one by one as they
    // arrive (libpq's single-row mode), so that taking them in overlaps the
    // server still producing and sending the rest, and libpq never holds
    // more than a row. Every wait on the server ends when the worker is
    // retired.
    PgOutcome runStatement(const PgStatement &statement,
                           const std::function<void(const pg_result *)> &read = nullptr,
                           PgRowForm form = PgRowForm::values);
    // Runs `settings` and then the change `sql` in a transaction (or a
    // savepoint inside the caller's), so that the change runs under settings
    // that end with the transaction. It is rolled back when it fails, and
    // with `singleRow` also unless it touched exactly one row.
    PgOutcome runChange(const PgStatement &settings, const PgStatement &sql, bool singleRow);
    // Runs `sessionSettings`, `settings` (when not empty) and then `sql` in
    // one transaction, so that the settings hold for `sql` only: on an idle
    // connection the implicit one of a pipeline (one round trip), inside the
    // caller's transaction a savepoint that is rolled back afterwards.
    PgOutcome runWithLocalSettings(const PgStatement &sessionSettings, const QByteArray &settings,
                                   const PgStatement &sql, PgRowForm form);

private:
    // A transaction of the runner's own, or a savepoint inside the caller's.
    struct Scope {
        QByteArray begin;
        QByteArray commit;
        QList<QByteArray> rollback;
    };
    // The transaction to open: none when the connection is in no state to
    // open one.
    std::optional<Scope> scopeFor(const QByteArray &savepoint) const;
    PgOutcome interrupted();
    // Sends what libpq holds of the statements sent; false when the worker
    // was retired meanwhile.
    bool flushSent(pg_conn *conn);
    // Waits until a result can be read without blocking; false when the
    // worker was retired meanwhile.
    bool awaitResult(pg_conn *conn);
    PgOutcome runPipelined(const QList<PgStatement> &statements, PgRowForm form);
    static void appendRows(PgOutcome &outcome, const pg_result *result, PgRowForm form);

    PgConnection &m_connection;
    PgRetireSignal &m_retirement;
};
