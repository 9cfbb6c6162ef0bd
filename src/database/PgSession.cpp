#include "database/PgSession.h"

#include "database/ServerText.h"

#include <QLoggingCategory>
#include <QPromise>
#include <QRegularExpression>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <libpq-fe.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <mutex>
#include <poll.h>
#include <thread>

Q_LOGGING_CATEGORY(lcPostgres, "com.quintrel.tarnel.postgres")

namespace {

constexpr auto connectTimeout = std::chrono::seconds(10);

std::optional<QString> resultField(const PGresult *result, int field)
{
    const char *value = PQresultErrorField(result, field);
    if (!value)
        return std::nullopt;
    return ServerText::decode(value);
}

PgFailure clientFailure(const QString &text)
{
    PgFailure failure;
    failure.clientText = text;
    return failure;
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

// libpq reports no SQLSTATE for a refused connect; with verbose errors the
// server's "FATAL:  28P01: message" line carries it. The last such line is
// the one of the last address tried.
PgFailure connectFailureOf(PGconn *conn)
{
    PgFailure failure = clientFailure(conn ? ServerText::decode(PQerrorMessage(conn)) : QStringLiteral("out of memory"));
    static const QRegularExpression serverLine(
        QStringLiteral("\\b(?:FATAL|ERROR|PANIC):  ([0-9A-Z]{5}): (.*)$"), QRegularExpression::MultilineOption);
    static const QRegularExpression detailLine(QStringLiteral("^DETAIL:  (.*)$"), QRegularExpression::MultilineOption);
    auto matches = serverLine.globalMatch(failure.clientText);
    QRegularExpressionMatch last;
    while (matches.hasNext())
        last = matches.next();
    if (last.hasMatch()) {
        failure.sqlstate = last.captured(1);
        failure.message = last.captured(2);
        const auto detail = detailLine.match(failure.clientText, last.capturedEnd());
        if (detail.hasMatch())
            failure.detail = detail.captured(1);
    }
    return failure;
}

void logNotice(void *, const char *message)
{
    qCDebug(lcPostgres, "%s", message);
}

// Appends the rows of `result` to the page, each cell's bytes as they are.
void appendRows(RowPage &page, const PGresult *result)
{
    const int rowCount = PQntuples(result);
    const int columnCount = PQnfields(result);
    if (page.columnCount() != columnCount)
        page = RowPage(columnCount); // the first result of the statement
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < columnCount; ++c) {
            if (PQgetisnull(result, r, c))
                page.appendNull();
            else
                page.appendCell(PQgetvalue(result, r, c), PQgetlength(result, r, c));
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

void appendRows(PgOutcome &outcome, const PGresult *result, PgRowForm form)
{
    if (form == PgRowForm::page)
        appendRows(outcome.page, result);
    else
        appendRows(outcome.rows, result);
}

// Sends one statement; `read` sees the result of a successful one. Without
// a reader the rows go into the outcome one by one as they arrive (libpq's
// single-row mode), so that taking them in overlaps the server still
// producing and sending the rest, and libpq never holds more than a row.
PgOutcome runStatement(PGconn *conn, const QByteArray &sql,
                       const std::function<void(const PGresult *)> &read = nullptr,
                       PgRowForm form = PgRowForm::values)
{
    PgOutcome outcome;
    if (!conn) {
        outcome.failure = clientFailure(QStringLiteral("no connection to the server"));
        return outcome;
    }
    // Extended protocol: the server accepts exactly one statement.
    if (!PQsendQueryParams(conn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0)) {
        outcome.failure = failureOf(conn, nullptr);
        return outcome;
    }
    if (!read)
        PQsetSingleRowMode(conn);
    // Rows of the statement come first (one result each in single-row
    // mode), then the result that completes it; that last one decides.
    while (PGresult *result = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(result);
        bool stop = PQstatus(conn) == CONNECTION_BAD;
        switch (status) {
        case PGRES_SINGLE_TUPLE:
            appendRows(outcome, result, form);
            break;
        case PGRES_TUPLES_OK:
            if (read)
                read(result);
            else
                appendRows(outcome, result, form);
            [[fallthrough]];
        case PGRES_COMMAND_OK:
        case PGRES_EMPTY_QUERY:
            outcome.affectedRows = QByteArray(PQcmdTuples(result)).toLongLong();
            break;
        case PGRES_COPY_IN:
        case PGRES_COPY_OUT:
        case PGRES_COPY_BOTH:
            abandonCopy(conn, status);
            outcome.failure = clientFailure(QStringLiteral("COPY to or from the client is not supported."));
            stop = true;
            break;
        default:
            // A statement can fail after some of its rows have arrived.
            outcome.rows.clear();
            outcome.page = RowPage();
            outcome.failure = failureOf(conn, result);
            break;
        }
        PQclear(result);
        if (stop)
            break;
    }
    return outcome;
}

} // namespace

struct PgSession::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    PGconn *conn = nullptr; // touched on the worker thread only

    void loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty())
                    break;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
        closeConnection();
    }

    void push(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    void closeConnection()
    {
        if (conn)
            PQfinish(conn);
        conn = nullptr;
    }

    PgOutcome openConnection(const PgConnectParams &p)
    {
        closeConnection();
        std::vector<const char *> keys;
        std::vector<const char *> values;
        auto add = [&](const char *key, const char *value) {
            keys.push_back(key);
            values.push_back(value);
        };
        add("host", p.host.constData());
        add("port", p.port.constData());
        add("user", p.user.constData());
        if (!p.password.isEmpty())
            add("password", p.password.constData());
        add("dbname", p.database.constData());
        add("sslmode", p.sslMode.constData());
        add("connect_timeout", "10");
        add("client_encoding", "UTF8");
        // Values written as literals stay literal whatever the database's
        // own setting; dates come back in ISO form.
        add("options", "-c DateStyle=ISO -c standard_conforming_strings=on");
        keys.push_back(nullptr);
        values.push_back(nullptr);

        PgOutcome outcome;
        PGconn *pending = PQconnectStartParams(keys.data(), values.data(), 0);
        if (!pending || PQstatus(pending) == CONNECTION_BAD) {
            outcome.failure = connectFailureOf(pending);
            PQfinish(pending);
            return outcome;
        }
        PQsetErrorVerbosity(pending, PQERRORS_VERBOSE);
        const auto deadline = std::chrono::steady_clock::now() + connectTimeout;
        PostgresPollingStatusType state = PGRES_POLLING_WRITING;
        while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd fd{PQsocket(pending), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
            const int ready = ::poll(&fd, 1, int(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                break;
            state = PQconnectPoll(pending);
        }
        if (state == PGRES_POLLING_OK) {
            PQsetErrorVerbosity(pending, PQERRORS_DEFAULT);
            PQsetNoticeProcessor(pending, logNotice, nullptr);
            conn = pending;
            return outcome;
        }
        if (state == PGRES_POLLING_FAILED)
            outcome.failure = connectFailureOf(pending);
        else
            outcome.failure = clientFailure(QStringLiteral("Connection timed out after 10 seconds."));
        PQfinish(pending);
        return outcome;
    }

    PgOutcome runSingleRowChange(const QByteArray &sql)
    {
        if (!conn)
            return runStatement(conn, sql);
        const PGTransactionStatusType transaction = PQtransactionStatus(conn);
        if (transaction != PQTRANS_IDLE && transaction != PQTRANS_INTRANS)
            return runStatement(conn, sql);
        const bool nested = transaction == PQTRANS_INTRANS;
        const QByteArray begin = nested ? "SAVEPOINT tarnel_row_change" : "BEGIN";
        const QByteArray commit = nested ? "RELEASE SAVEPOINT tarnel_row_change" : "COMMIT";
        auto rollback = [&] {
            if (nested) {
                runStatement(conn, "ROLLBACK TO SAVEPOINT tarnel_row_change");
                runStatement(conn, "RELEASE SAVEPOINT tarnel_row_change");
            } else {
                runStatement(conn, "ROLLBACK");
            }
        };
        if (PgOutcome started = runStatement(conn, begin); !started.ok())
            return started;
        PgOutcome outcome = runStatement(conn, sql);
        if (!outcome.ok() || outcome.affectedRows != 1) {
            rollback();
            return outcome;
        }
        if (PgOutcome committed = runStatement(conn, commit); !committed.ok())
            return committed;
        return outcome;
    }
};

PgSession::PgSession() : m_worker(std::make_shared<Worker>())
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
    std::thread([worker = m_worker] { worker->loop(); }).detach();
}

PgSession::~PgSession()
{
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->stopping = true;
    }
    m_worker->wake.notify_one();
}

QFuture<PgOutcome> PgSession::submit(std::function<PgOutcome(Worker &)> job)
{
    auto promise = std::make_shared<QPromise<PgOutcome>>();
    QFuture<PgOutcome> future = promise->future();
    promise->start();
    Worker *worker = m_worker.get(); // the worker thread keeps it alive
    m_worker->push([worker, promise, job = std::move(job)] {
        promise->addResult(job(*worker));
        promise->finish();
    });
    return future;
}

QFuture<PgOutcome> PgSession::open(PgConnectParams params)
{
    return submit([params = std::move(params)](Worker &worker) { return worker.openConnection(params); });
}

QFuture<PgOutcome> PgSession::close()
{
    return submit([](Worker &worker) {
        worker.closeConnection();
        return PgOutcome{};
    });
}

QFuture<PgOutcome> PgSession::run(QByteArray sql, PgRowForm form)
{
    return submit([sql = std::move(sql), form](Worker &worker) {
        PgOutcome outcome = runStatement(worker.conn, sql, nullptr, form);
        outcome.page.squeeze();
        return outcome;
    });
}

QFuture<PgOutcome> PgSession::runSingleRowChange(QByteArray sql)
{
    return submit([sql = std::move(sql)](Worker &worker) { return worker.runSingleRowChange(sql); });
}

QFuture<PgOutcome> PgSession::runEach(QList<QByteArray> statements, ResultReader reader)
{
    return submit([statements = std::move(statements), reader = std::move(reader)](Worker &worker) {
        PgOutcome outcome;
        for (int i = 0; i < statements.size() && outcome.ok(); ++i)
            outcome = runStatement(worker.conn, statements[i], [&](const PGresult *result) { reader(i, result); });
        return outcome;
    });
}
