#include "database/PgSession.h"

#include "database/PgCancelRequest.h"
#include "database/PgClientOutcome.h"
#include "database/PgRetireSignal.h"
#include "database/ServerText.h"
#include "database/SessionSettings.h"
#include "database/WorkerThreads.h"

#include <QFutureInterface>
#include <QLoggingCategory>
#include <QPromise>
#include <QRegularExpression>
#include <QVarLengthArray>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <libpq-fe.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <mutex>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <thread>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcPostgres, "com.quintrel.tarnel.postgres")

namespace {

constexpr auto connectTimeout = std::chrono::seconds(10);

// libpq fills every connection parameter left unset (an empty password
// among them, which cannot be given as "none") from its PG* environment
// variables: PGPASSWORD, PGOPTIONS, PGSSLMODE, PGHOSTADDR, PGSERVICE... Only
// the saved connection decides what a connect sends, so they are removed
// from the process's environment, once, while static objects are made
// before main() starts any thread.
bool forgetLibpqEnvironment()
{
    QList<QByteArray> names;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray variable(*entry);
        if (variable.startsWith("PG"))
            names.append(variable.left(variable.indexOf('=')));
    }
    for (const QByteArray &name : names)
        ::unsetenv(name.constData());
    return true;
}
[[maybe_unused]] const bool libpqEnvironmentForgotten = forgetLibpqEnvironment();

// A path that names no file on any system (nothing lies below /dev/null):
// libpq reads nothing where it would otherwise look for a file of the user's.
constexpr const char *noFile = "/dev/null/none";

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

// libpq reports no SQLSTATE for a refused connect; with verbose errors the
// server's "FATAL:  28P01: message" line carries it. The last such line is
// the one of the last address tried.
PgFailure connectFailureOf(PGconn *conn)
{
    PgFailure failure =
        PgClientOutcome::failure(conn ? ServerText::decode(PQerrorMessage(conn)) : QStringLiteral("out of memory"));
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

} // namespace

struct PgSession::Job {
    std::function<PgOutcome(Worker &, const Job &)> work;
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

    ~Job();

    void resolve(PgOutcome outcome)
    {
        resolved = true;
        promise.reportResult(std::move(outcome));
        promise.reportFinished();
    }
};

struct PgSession::Worker final : public PgRetireSignal {
    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by `mutex`.
    std::deque<std::shared_ptr<Job>> jobs;
    std::shared_ptr<Job> running;
    bool retired = false;
    // The process is ending: the connection is dropped without a word to
    // the server, so that nothing waits on the network.
    bool exiting = false;
    // How many times a job found the connection lost, or failed to open it
    // again.
    quint64 losses = 0;
    // Resolved once the retired worker has closed its connection.
    std::shared_ptr<QPromise<PgOutcome>> closed = std::make_shared<QPromise<PgOutcome>>();

    // Touched on the worker thread only.
    PGconn *conn = nullptr;
    std::optional<PgConnectParams> lastParams; // of the last successful open
    // The settings the first connect since open() found, set again on every
    // later connect (SessionSettings).
    std::optional<QList<QByteArray>> keptSettings;
    // Why opening the lost connection again failed, until it is lost anew or
    // opened.
    std::optional<PgFailure> lastReopenFailure;

    Worker() { closed->start(); }

    void loop()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return retired || !jobs.empty(); });
                if (jobs.empty())
                    break;
                job = std::move(jobs.front());
                jobs.pop_front();
                running = job;
            }
            PgOutcome outcome = runJob(*job);
            bool deliver = false;
            {
                std::lock_guard lock(mutex);
                running.reset();
                deliver = !job->settled;
                job->settled = true;
            }
            if (deliver)
                job->resolve(std::move(outcome));
        }
        closeConnection();
        lastParams.reset();
        closed->addResult(PgOutcome{});
        closed->finish();
    }

    // A job whose future was cancelled is not run. Nothing a job does may
    // end the thread: whatever it throws becomes its failure.
    PgOutcome runJob(Job &job)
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
    PgOutcome abandonedJob(PgFailure failure)
    {
        PgOutcome outcome;
        outcome.failure = std::move(failure);
        if (conn && PQtransactionStatus(conn) == PQTRANS_ACTIVE)
            closeConnection();
        outcome.connectionUp = connectionUp();
        return outcome;
    }

    void push(std::shared_ptr<Job> job)
    {
        {
            std::lock_guard lock(mutex);
            if (!retired) {
                job->lossesSeen = losses;
                jobs.push_back(std::move(job));
                job = nullptr;
            }
        }
        if (job) {
            job->resolve(PgClientOutcome::closed());
            return;
        }
        wake.notify_one();
    }

    static PgOutcome notRunOutcome()
    {
        PgOutcome outcome;
        outcome.sent = false;
        outcome.failure =
            PgClientOutcome::failure(QStringLiteral("The statement was not run: nothing waits for it any more."));
        return outcome;
    }

    // Called from the interface thread. Queued jobs and the running one fail
    // at once; the worker wakes from any wait on the network, cancels a
    // running statement (unless the process is exiting), closes the
    // connection and ends. Returns whether a job was running.
    bool retire(bool processExiting = false)
    {
        std::deque<std::shared_ptr<Job>> dropped;
        std::shared_ptr<Job> abandoned;
        {
            std::lock_guard lock(mutex);
            retired = true;
            exiting = exiting || processExiting;
            dropped.swap(jobs);
            if (running && !running->settled) {
                abandoned = running;
                abandoned->settled = true;
            }
        }
        wake.notify_one();
        signalRetired();
        for (const auto &job : dropped)
            job->resolve(PgClientOutcome::closed());
        if (abandoned)
            abandoned->resolve(PgClientOutcome::closed());
        return abandoned != nullptr;
    }

    bool isRetired() override
    {
        std::lock_guard lock(mutex);
        return retired;
    }

    // The statement running when the worker was retired: the server is asked
    // to stop it (so that a change it makes is not committed), unless the
    // process is exiting, and the connection is closed.
    PgOutcome interrupted()
    {
        bool processExiting = false;
        {
            std::lock_guard lock(mutex);
            processExiting = exiting;
        }
        if (conn && !processExiting)
            PgCancelRequest::send(conn, *this);
        closeConnection();
        return PgClientOutcome::closed();
    }

    bool isExiting() override
    {
        std::lock_guard lock(mutex);
        return exiting;
    }

    // Sends one statement; `read` sees the result of a successful one.
    // Without a reader the rows go into the outcome one by one as they
    // arrive (libpq's single-row mode), so that taking them in overlaps the
    // server still producing and sending the rest, and libpq never holds
    // more than a row. Every wait on the server ends when the worker is
    // retired.
    PgOutcome runStatement(const PgStatement &statement, const std::function<void(const PGresult *)> &read = nullptr,
                           PgRowForm form = PgRowForm::values)
    {
        PgOutcome outcome;
        if (!conn) {
            outcome.failure = PgClientOutcome::failure(QStringLiteral("no connection to the server"));
            return outcome;
        }
        // Extended protocol: the server accepts exactly one statement. Values
        // are texts of no declared type, read as their place calls for.
        std::vector<const char *> values;
        values.reserve(statement.parameters.size());
        for (const QByteArray &value : statement.parameters)
            values.push_back(value.constData());
        if (!PQsendQueryParams(conn, statement.sql.constData(), int(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 0)) {
            outcome.failure = failureOf(conn, nullptr);
            return outcome;
        }
        if (!read)
            PQsetSingleRowMode(conn);
        for (int flushed = PQflush(conn); flushed != 0; flushed = PQflush(conn)) {
            if (flushed < 0 || PQsocket(conn) < 0)
                break; // the failure comes as the statement's result
            if (!awaitSocket(PQsocket(conn), POLLOUT | POLLIN))
                return interrupted();
            if (!PQconsumeInput(conn))
                break;
        }
        // Rows of the statement come first (one result each in single-row
        // mode), then the result that completes it; that last one decides.
        bool outOfMemory = false;
        for (;;) {
            while (PQisBusy(conn) && PQsocket(conn) >= 0) {
                if (!awaitSocket(PQsocket(conn), POLLIN))
                    return interrupted();
                if (!PQconsumeInput(conn))
                    break; // the connection failed: the next result says so
            }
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

    static void appendRows(PgOutcome &outcome, const PGresult *result, PgRowForm form)
    {
        if (form == PgRowForm::page)
            ::appendRows(outcome.page, result);
        else
            ::appendRows(outcome.rows, result);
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
        // A server that went away without closing the connection (a dead
        // host, a dropped network) is noticed within about a minute, also
        // while a statement waits for its result: keepalive probes after 20
        // idle seconds, three of them 10 seconds apart, and data left
        // unacknowledged for 60 seconds ends the connection.
        add("keepalives", "1");
        add("keepalives_idle", "20");
        add("keepalives_interval", "10");
        add("keepalives_count", "3");
        add("tcp_user_timeout", "60000");
        add("client_encoding", "UTF8");
        // Only the saved connection decides what is sent: libpq's defaults
        // that come from the user's files are turned off (its environment
        // variables are cleared when the process starts). No password file;
        // no client certificate and no root certificate from
        // ~/.postgresql, so "require" encrypts without verifying the
        // server, whatever that folder holds; encryption is TLS as the
        // saved mode says, never GSSAPI in its place.
        add("passfile", noFile);
        add("sslcert", noFile);
        add("sslkey", noFile);
        add("sslrootcert", noFile);
        add("sslcrl", noFile);
        add("gssencmode", "disable");
        add("channel_binding", "prefer");
        add("target_session_attrs", "any");
        add("ssl_min_protocol_version", "TLSv1.2");
        add("sslsni", "1");
        keys.push_back(nullptr);
        values.push_back(nullptr);

        PgOutcome outcome;
        PGconn *pending = PQconnectStartParams(keys.data(), values.data(), 0);
        if (!pending || PQstatus(pending) == CONNECTION_BAD) {
            outcome.failure = connectFailureOf(pending);
            outcome.connectionUp = false;
            PQfinish(pending);
            return outcome;
        }
        PQsetErrorVerbosity(pending, PQERRORS_VERBOSE);
        const auto deadline = std::chrono::steady_clock::now() + connectTimeout;
        PostgresPollingStatusType state = PGRES_POLLING_WRITING;
        while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (!awaitSocket(PQsocket(pending), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), left)) {
                // Retired while connecting: nobody waits for this connection
                // any more, and the exit must not wait for it either.
                if (isRetired()) {
                    PQfinish(pending);
                    PgOutcome closed = PgClientOutcome::closed();
                    closed.connectionUp = false;
                    return closed;
                }
                break;
            }
            state = PQconnectPoll(pending);
        }
        if (state == PGRES_POLLING_OK) {
            PQsetErrorVerbosity(pending, PQERRORS_DEFAULT);
            PQsetNoticeProcessor(pending, logNotice, nullptr);
            // Statements are sent and read without blocking, so that every
            // wait on the server can be given up.
            PQsetnonblocking(pending, 1);
            conn = pending;
            if (PgOutcome settled = applySessionSettings(); !settled.ok()) {
                closeConnection();
                settled.connectionUp = false;
                return settled;
            }
            lastParams = p;
            return outcome;
        }
        if (state == PGRES_POLLING_FAILED)
            outcome.failure = connectFailureOf(pending);
        else
            outcome.failure = PgClientOutcome::failure(QStringLiteral("Connection timed out after 10 seconds."));
        outcome.connectionUp = false;
        PQfinish(pending);
        return outcome;
    }

    // The first connect of a session reads the settings it keeps; a later
    // one sets them again to what the first found.
    PgOutcome applySessionSettings()
    {
        if (keptSettings)
            return runStatement(PgStatement(SessionSettings::reconnect(), *keptSettings));
        QList<QByteArray> kept;
        PgOutcome outcome = runStatement(PgStatement(SessionSettings::firstConnect()), [&](const PGresult *result) {
            const int columns = PQnfields(result);
            const int first = columns - SessionSettings::keptSettingCount();
            if (PQntuples(result) != 1 || first < 0)
                return;
            for (int c = first; c < columns; ++c)
                kept.append(QByteArray(PQgetvalue(result, 0, c), PQgetlength(result, 0, c)));
        });
        if (outcome.ok() && kept.size() != SessionSettings::keptSettingCount())
            outcome.failure =
                PgClientOutcome::failure(QStringLiteral("The server did not report its session settings."));
        if (outcome.ok())
            keptSettings = std::move(kept);
        return outcome;
    }

    bool connectionUp() const { return conn && PQstatus(conn) == CONNECTION_OK; }

    void noteLoss()
    {
        std::lock_guard lock(mutex);
        ++losses;
    }

    bool lossSeenBy(const Job &job)
    {
        std::lock_guard lock(mutex);
        return job.lossesSeen == losses;
    }

    // What a job that may not open the lost connection again reports: the
    // loss; or, when opening it again failed since the loss, that failure,
    // which is the answer to the caller's attempt too (the jobs issued
    // beside the one that tried may be the caller's own retry).
    PgOutcome lostOutcome() const
    {
        PgOutcome outcome;
        outcome.connectionUp = false;
        if (lastReopenFailure) {
            outcome.failure = *lastReopenFailure;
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
    PgOutcome onConnection(const Job &job, const std::function<PgOutcome()> &body)
    {
        if (lastParams && !connectionUp()) {
            if (!lossSeenBy(job))
                return lostOutcome();
            const PgConnectParams params = *lastParams;
            PgOutcome reopened = openConnection(params);
            if (!reopened.ok()) {
                if (!isRetired()) {
                    noteLoss();
                    reopened.reconnectFailed = true;
                    lastReopenFailure = reopened.failure;
                }
                return reopened;
            }
            lastReopenFailure.reset();
        }
        // Closed before the statement was sent (or while reconnecting): the
        // job is no longer wanted.
        if (isRetired())
            return PgClientOutcome::closed();
        const bool wasUp = connectionUp();
        PgOutcome outcome = body();
        outcome.connectionUp = connectionUp();
        if (wasUp && !outcome.connectionUp && lastParams) {
            lastReopenFailure.reset();
            noteLoss();
        }
        return outcome;
    }

    PgOutcome runSingleRowChange(const PgStatement &sql)
    {
        if (!conn)
            return runStatement(sql);
        const PGTransactionStatusType transaction = PQtransactionStatus(conn);
        if (transaction != PQTRANS_IDLE && transaction != PQTRANS_INTRANS)
            return runStatement(sql);
        const bool nested = transaction == PQTRANS_INTRANS;
        const QByteArray begin = nested ? "SAVEPOINT tarnel_row_change" : "BEGIN";
        const QByteArray commit = nested ? "RELEASE SAVEPOINT tarnel_row_change" : "COMMIT";
        auto rollback = [&] {
            if (nested) {
                runStatement(QByteArray("ROLLBACK TO SAVEPOINT tarnel_row_change"));
                runStatement(QByteArray("RELEASE SAVEPOINT tarnel_row_change"));
            } else {
                runStatement(QByteArray("ROLLBACK"));
            }
        };
        if (PgOutcome started = runStatement(begin); !started.ok())
            return started;
        PgOutcome outcome = runStatement(sql);
        if (!outcome.ok() || outcome.affectedRows != 1) {
            rollback();
            return outcome;
        }
        if (PgOutcome committed = runStatement(commit); !committed.ok())
            return committed;
        return outcome;
    }

    PgOutcome runWithLocalSettings(const QByteArray &settings, const PgStatement &sql, PgRowForm form)
    {
        if (!conn)
            return runStatement(sql, nullptr, form);
        const PGTransactionStatusType transaction = PQtransactionStatus(conn);
        if (transaction != PQTRANS_IDLE && transaction != PQTRANS_INTRANS)
            return runStatement(sql, nullptr, form);
        const bool nested = transaction == PQTRANS_INTRANS;
        if (PgOutcome started = runStatement(nested ? QByteArray("SAVEPOINT tarnel_read") : QByteArray("BEGIN"));
            !started.ok())
            return started;
        PgOutcome outcome = runStatement(settings);
        if (outcome.ok())
            outcome = runStatement(sql, nullptr, form);
        if (nested) {
            runStatement(QByteArray("ROLLBACK TO SAVEPOINT tarnel_read"));
            runStatement(QByteArray("RELEASE SAVEPOINT tarnel_read"));
        } else {
            runStatement(QByteArray("ROLLBACK"));
        }
        return outcome;
    }
};

// A job let go of unresolved still ends its future: nothing awaits it for
// ever.
PgSession::Job::~Job()
{
    if (!resolved)
        resolve(PgClientOutcome::closed());
}

std::shared_ptr<PgSession::Worker> PgSession::startWorker()
{
    auto worker = std::make_shared<Worker>();
    // Once the application is exiting no thread starts: the worker is
    // retired from the start and every job fails at once.
    if (!WorkerThreads::start([worker] { worker->loop(); }, [worker] { worker->retire(true); })) {
        worker->retire(true);
        // No loop will close a connection: there is none, and closing it
        // is done now.
        worker->closed->addResult(PgOutcome{});
        worker->closed->finish();
    }
    return worker;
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
    m_worker = startWorker();
}

// The worker closes the connection and ends on its own; the application's
// exit waits for it (WorkerThreads).
PgSession::~PgSession()
{
    m_worker->retire();
}

QFuture<PgOutcome> PgSession::submit(std::function<PgOutcome(Worker &, const Job &)> work)
{
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    QFuture<PgOutcome> future = job->promise.future();
    job->promise.reportStarted();
    m_worker->push(std::move(job));
    return future;
}

QFuture<PgOutcome> PgSession::open(PgConnectParams params)
{
    return submit([params = std::move(params)](Worker &worker, const Job &) {
        worker.keptSettings.reset();
        worker.lastReopenFailure.reset();
        return worker.openConnection(params);
    });
}

QFuture<PgOutcome> PgSession::close()
{
    const std::shared_ptr<Worker> retiring = std::exchange(m_worker, startWorker());
    QFuture<PgOutcome> closed = retiring->closed->future();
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
    return submit([sql = std::move(sql), form](Worker &worker, const Job &job) {
        return worker.onConnection(job, [&] {
            PgOutcome outcome = worker.runStatement(sql, nullptr, form);
            outcome.page.squeeze();
            return outcome;
        });
    });
}

QFuture<PgOutcome> PgSession::runWithLocalSettings(QByteArray settings, QByteArray sql, PgRowForm form)
{
    return submit([settings = std::move(settings), sql = std::move(sql), form](Worker &worker, const Job &job) {
        return worker.onConnection(job, [&] {
            PgOutcome outcome = worker.runWithLocalSettings(settings, sql, form);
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
    return submit([build = std::move(build), singleRowChange](Worker &worker, const Job &job) {
        PgStatement sql;
        if (auto refused = buildStatement(build, sql)) {
            refused->connectionUp = worker.connectionUp();
            return std::move(*refused);
        }
        return worker.onConnection(job, [&] {
            return singleRowChange ? worker.runSingleRowChange(sql) : worker.runStatement(sql);
        });
    });
}

QFuture<PgOutcome> PgSession::runEach(QList<QByteArray> statements, ResultReader reader)
{
    return submit([statements = std::move(statements), reader = std::move(reader)](Worker &worker, const Job &job) {
        return worker.onConnection(job, [&] {
            PgOutcome outcome;
            for (int i = 0; i < statements.size() && outcome.ok(); ++i)
                outcome = worker.runStatement(statements[i], [&](const PGresult *result) { reader(i, result); });
            return outcome;
        });
    });
}
