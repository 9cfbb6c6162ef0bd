#include "database/PgStatementRunner.h"

#include "database/PgCancelRequest.h"
#include "database/PgClientOutcome.h"
#include "database/PgConnection.h"
#include "database/PgRetireSignal.h"
#include "database/ServerText.h"

#include <QVarLengthArray>
#include <libpq-fe.h>
#include <new>
#include <optional>
#include <poll.h>
#include <utility>
#include <vector>

namespace {

std::optional<QString> resultField(const PGresult *result, int field)
{
    const char *value = PQresultErrorField(result, field);
    if (!value)
        return std::nullopt;
    return ServerText::decode(value);
}

PgFailure failureOf(PGconn *conn, const PGresult *result)
{
    PgFailure failure;
    if (result) {
        failure.sqlstate = resultField(result, PG_DIAG_SQLSTATE);
        failure.message = resultField(result, PG_DIAG_MESSAGE_PRIMARY);
        failure.detail = resultField(result, PG_DIAG_MESSAGE_DETAIL);
        failure.clientText = ServerText::decode(PQresultErrorMessage(result));
    }
    if (failure.clientText.isEmpty())
        failure.clientText = ServerText::decode(PQerrorMessage(conn));
    return failure;
}

// Appends the rows of `result` to the page, each cell's bytes as they are.
void appendRows(RowPage &page, const PGresult *result)
{
    const int rowCount = PQntuples(result);
    const int columnCount = PQnfields(result);
    if (page.columnCount() != columnCount)
        page = RowPage(columnCount); // the first result of the statement
    // Each cell's length is read once, for the room reserved and again for
    // the cell appended (a row at a time in single-row mode).
    QVarLengthArray<int, 64> lengths;
    lengths.reserve(qsizetype(rowCount) * columnCount);
    qsizetype bytes = 0;
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < columnCount; ++c) {
            lengths.append(PQgetlength(result, r, c));
            bytes += lengths.back();
        }
    }
    page.reserveRows(rowCount, bytes);
    const int *length = lengths.constData();
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < columnCount; ++c, ++length) {
            if (PQgetisnull(result, r, c))
                page.appendNull();
            else
                page.appendCell(PQgetvalue(result, r, c), *length);
        }
    }
}

// Appends the rows of `result`, each cell converted from UTF-8.
void appendRows(RowList &rows, const PGresult *result)
{
    const int rowCount = PQntuples(result);
    const int columnCount = PQnfields(result);
    if (rowCount > 1)
        rows.reserve(rows.size() + rowCount);
    for (int r = 0; r < rowCount; ++r) {
        RowValues row;
        row.reserve(columnCount);
        for (int c = 0; c < columnCount; ++c) {
            if (PQgetisnull(result, r, c))
                row.emplaceBack();
            else
                row.emplaceBack(ServerText::decode(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
        }
        rows.append(std::move(row));
    }
}

// Leaves the connection ready for the next statement after a COPY that a
// statement started: this client neither sends nor receives COPY data.
void abandonCopy(PGconn *conn, ExecStatusType status)
{
    if (status == PGRES_COPY_IN || status == PGRES_COPY_BOTH) {
        PQputCopyEnd(conn, "COPY data is not supported by this client");
    } else if (status == PGRES_COPY_OUT) {
        char *buffer = nullptr;
        while (PQgetCopyData(conn, &buffer, 0) > 0)
            PQfreemem(buffer);
    }
    while (PGresult *rest = PQgetResult(conn))
        PQclear(rest);
}

// Queues one statement. Extended protocol: the server accepts exactly one
// statement. Values are texts of no declared type, read as their place
// calls for.
bool sendStatement(PGconn *conn, const PgStatement &statement)
{
    std::vector<const char *> values;
    values.reserve(statement.parameters.size());
    for (const QByteArray &value : statement.parameters)
        values.push_back(value.constData());
    return PQsendQueryParams(conn, statement.sql.constData(), int(values.size()), nullptr, values.data(), nullptr,
                             nullptr, 0)
        == 1;
}

} // namespace

PgStatementRunner::PgStatementRunner(PgConnection &connection, PgRetireSignal &retirement)
    : m_connection(connection), m_retirement(retirement)
{
}

// The statement running when the worker was retired: the server is asked
// to stop it (so that a change it makes is not committed), unless the
// process is exiting, and the connection is closed.
PgOutcome PgStatementRunner::interrupted()
{
    const bool processExiting = m_retirement.isExiting();
    if (PGconn *conn = m_connection.handle(); conn && !processExiting)
        PgCancelRequest::send(conn, m_retirement);
    m_connection.close();
    return PgClientOutcome::closed();
}

bool PgStatementRunner::flushSent(PGconn *conn)
{
    for (int flushed = PQflush(conn); flushed != 0; flushed = PQflush(conn)) {
        if (flushed < 0 || PQsocket(conn) < 0)
            break; // the failure comes as a result
        if (!m_retirement.awaitSocket(PQsocket(conn), POLLOUT | POLLIN))
            return false;
        if (!PQconsumeInput(conn))
            break;
    }
    return true;
}

bool PgStatementRunner::awaitResult(PGconn *conn)
{
    while (PQisBusy(conn) && PQsocket(conn) >= 0) {
        if (!m_retirement.awaitSocket(PQsocket(conn), POLLIN))
            return false;
        if (!PQconsumeInput(conn))
            break; // the connection failed: the next result says so
    }
    return true;
}

PgOutcome PgStatementRunner::runStatement(const PgStatement &statement,
                                          const std::function<void(const PGresult *)> &read, PgRowForm form)
{
    PgOutcome outcome;
    PGconn *const conn = m_connection.handle();
    if (!conn) {
        outcome.failure = PgClientOutcome::failure(QStringLiteral("no connection to the server"));
        return outcome;
    }
    if (!sendStatement(conn, statement)) {
        outcome.failure = failureOf(conn, nullptr);
        return outcome;
    }
    if (!read)
        PQsetSingleRowMode(conn);
    if (!flushSent(conn))
        return interrupted();
    // Rows of the statement come first (one result each in single-row
    // mode), then the result that completes it; that last one decides.
    bool outOfMemory = false;
    for (;;) {
        if (!awaitResult(conn))
            return interrupted();
        PGresult *result = PQgetResult(conn);
        if (!result)
            break;
        const ExecStatusType status = PQresultStatus(result);
        bool stop = PQstatus(conn) == CONNECTION_BAD;
        // Rows that do not fit in memory are read to the end of the
        // statement and dropped, so that the connection stays usable.
        try {
            switch (status) {
            case PGRES_SINGLE_TUPLE:
                if (!outOfMemory)
                    appendRows(outcome, result, form);
                break;
            case PGRES_TUPLES_OK:
                if (!outOfMemory) {
                    if (read)
                        read(result);
                    else
                        appendRows(outcome, result, form);
                }
                [[fallthrough]];
            case PGRES_COMMAND_OK:
            case PGRES_EMPTY_QUERY:
                outcome.affectedRows = QByteArray(PQcmdTuples(result)).toLongLong();
                break;
            case PGRES_COPY_IN:
            case PGRES_COPY_OUT:
            case PGRES_COPY_BOTH:
                abandonCopy(conn, status);
                outcome.failure =
                    PgClientOutcome::failure(QStringLiteral("COPY to or from the client is not supported."));
                stop = true;
                break;
            default:
                // A statement can fail after some of its rows have arrived.
                outcome.rows.clear();
                outcome.page = RowPage();
                outcome.failure = failureOf(conn, result);
                break;
            }
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
            outcome.rows = RowList();
            outcome.page = RowPage();
        }
        PQclear(result);
        if (stop)
            break;
    }
    if (outOfMemory && outcome.ok())
        outcome.failure = PgClientOutcome::outOfMemory();
    return outcome;
}

void PgStatementRunner::appendRows(PgOutcome &outcome, const PGresult *result, PgRowForm form)
{
    if (form == PgRowForm::page)
        ::appendRows(outcome.page, result);
    else
        ::appendRows(outcome.rows, result);
}

std::optional<PgStatementRunner::Scope> PgStatementRunner::scopeFor(const QByteArray &savepoint) const
{
    PGconn *const conn = m_connection.handle();
    if (!conn)
        return std::nullopt;
    const PGTransactionStatusType transaction = PQtransactionStatus(conn);
    if (transaction == PQTRANS_IDLE)
        return Scope{"BEGIN", "COMMIT", {"ROLLBACK"}};
    if (transaction == PQTRANS_INTRANS)
        return Scope{"SAVEPOINT " + savepoint,
                     "RELEASE SAVEPOINT " + savepoint,
                     {"ROLLBACK TO SAVEPOINT " + savepoint, "RELEASE SAVEPOINT " + savepoint}};
    return std::nullopt;
}

PgOutcome PgStatementRunner::runChange(const PgStatement &settings, const PgStatement &sql, bool singleRow)
{
    // No connection, or one in a failed transaction: the statement meets
    // that state on its own and fails.
    const std::optional<Scope> scope = scopeFor("tarnel_row_change");
    if (!scope)
        return runStatement(sql);
    if (PgOutcome started = runStatement(scope->begin); !started.ok())
        return started;
    // Inside a transaction the caller opened, the settings of a change that
    // is kept outlive its savepoint: they hold until that transaction ends.
    PgOutcome outcome = runStatement(settings);
    if (outcome.ok())
        outcome = runStatement(sql);
    if (!outcome.ok() || (singleRow && outcome.affectedRows != 1)) {
        for (const QByteArray &rollback : scope->rollback)
            runStatement(rollback);
        return outcome;
    }
    if (PgOutcome committed = runStatement(scope->commit); !committed.ok())
        return committed;
    return outcome;
}

PgOutcome PgStatementRunner::runWithLocalSettings(const PgStatement &sessionSettings, const QByteArray &settings,
                                                  const PgStatement &sql, PgRowForm form)
{
    // On an idle connection the statements go in one pipeline: they run in
    // the implicit transaction that ends at its sync, which ends the local
    // settings with it, and cost one round trip.
    if (PGconn *const conn = m_connection.handle(); conn && PQtransactionStatus(conn) == PQTRANS_IDLE) {
        QList<PgStatement> statements{sessionSettings};
        if (!settings.isEmpty())
            statements.append(PgStatement(settings));
        statements.append(sql);
        return runPipelined(statements, form);
    }
    const std::optional<Scope> scope = scopeFor("tarnel_read");
    if (!scope)
        return runStatement(sql, nullptr, form);
    if (PgOutcome started = runStatement(scope->begin); !started.ok())
        return started;
    PgOutcome outcome = runStatement(sessionSettings);
    if (outcome.ok() && !settings.isEmpty())
        outcome = runStatement(settings);
    if (outcome.ok())
        outcome = runStatement(sql, nullptr, form);
    for (const QByteArray &rollback : scope->rollback)
        runStatement(rollback);
    return outcome;
}

// The statements are sent together, closed by a sync, and their results
// read in turn: those of the last one go into the outcome (row by row where
// libpq allows it), the first failure is the outcome's, and the statements
// after a failure are skipped by the server. The connection leaves pipeline
// mode idle, or is closed when it cannot.
PgOutcome PgStatementRunner::runPipelined(const QList<PgStatement> &statements, PgRowForm form)
{
    PgOutcome outcome;
    PGconn *const conn = m_connection.handle();
    if (!PQenterPipelineMode(conn)) {
        outcome.failure = failureOf(conn, nullptr);
        return outcome;
    }
    for (const PgStatement &statement : statements) {
        if (!sendStatement(conn, statement)) {
            // The statements queued before it still run up to the sync.
            outcome.failure = failureOf(conn, nullptr);
            break;
        }
    }
    if (!PQpipelineSync(conn)) {
        if (outcome.ok())
            outcome.failure = failureOf(conn, nullptr);
        m_connection.close();
        return outcome;
    }
    if (!flushSent(conn))
        return interrupted();
    const qsizetype last = statements.size() - 1;
    qsizetype current = 0; // the statement whose results come next
    bool rowModeAsked = false;
    bool outOfMemory = false;
    bool synced = false;
    while (!synced && PQstatus(conn) != CONNECTION_BAD) {
        // Asked for before the first of the statement's results is parsed.
        if (current == last && !rowModeAsked) {
            rowModeAsked = true;
            PQsetSingleRowMode(conn); // refused, the rows come in one result
        }
        if (!awaitResult(conn))
            return interrupted();
        PGresult *result = PQgetResult(conn);
        if (!result) {
            if (++current > statements.size())
                break; // out of step with the pipeline
            continue;
        }
        const ExecStatusType status = PQresultStatus(result);
        const bool mine = current == last;
        try {
            switch (status) {
            case PGRES_PIPELINE_SYNC:
                synced = true;
                break;
            case PGRES_PIPELINE_ABORTED:
                break; // skipped after the failure the outcome holds
            case PGRES_SINGLE_TUPLE:
                if (mine && !outOfMemory && outcome.ok())
                    appendRows(outcome, result, form);
                break;
            case PGRES_TUPLES_OK:
                if (mine && !outOfMemory && outcome.ok())
                    appendRows(outcome, result, form);
                [[fallthrough]];
            case PGRES_COMMAND_OK:
            case PGRES_EMPTY_QUERY:
                if (mine)
                    outcome.affectedRows = QByteArray(PQcmdTuples(result)).toLongLong();
                break;
            case PGRES_COPY_IN:
            case PGRES_COPY_OUT:
            case PGRES_COPY_BOTH:
                abandonCopy(conn, status); // reads on to the statement's end
                ++current;
                if (outcome.ok())
                    outcome.failure =
                        PgClientOutcome::failure(QStringLiteral("COPY to or from the client is not supported."));
                break;
            default:
                if (outcome.ok()) {
                    outcome.rows.clear();
                    outcome.page = RowPage();
                    outcome.failure = failureOf(conn, result);
                }
                break;
            }
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
            outcome.rows = RowList();
            outcome.page = RowPage();
        }
        PQclear(result);
    }
    if (PQstatus(conn) == CONNECTION_BAD) {
        // The loss is the read's failure, not the message the server may
        // have sent before it closed the connection.
        outcome.rows.clear();
        outcome.page = RowPage();
        if (PgFailure lost = failureOf(conn, nullptr); !lost.clientText.isEmpty() || outcome.ok())
            outcome.failure = std::move(lost);
        m_connection.close();
        return outcome;
    }
    if (!synced || !PQexitPipelineMode(conn)) {
        // Out of step with the pipeline: in no state for another statement.
        if (outcome.ok())
            outcome.failure = failureOf(conn, nullptr);
        m_connection.close();
        return outcome;
    }
    if (outOfMemory && outcome.ok())
        outcome.failure = PgClientOutcome::outOfMemory();
    return outcome;
}
