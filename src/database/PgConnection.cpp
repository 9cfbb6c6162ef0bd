#include "database/PgConnection.h"

#include "database/PgClientOutcome.h"
#include "database/PgRetireSignal.h"
#include "database/ServerText.h"

#include <QList>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <chrono>
#include <cstdlib>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>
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

} // namespace

PgConnection::PgConnection(PgRetireSignal &retirement) : m_retirement(retirement)
{
}

// The worker closes the connection before its loop ends: this only makes
// sure that nothing is left open.
bool PgConnection::isUp() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

bool PgConnection::isInStatement() const
{
    return m_conn && PQtransactionStatus(m_conn) == PQTRANS_ACTIVE;
}

void PgConnection::close()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

PgOutcome PgConnection::open(const PgConnectParams &p)
{
    close();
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
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!m_retirement.awaitSocket(PQsocket(pending), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT),
                                      left)) {
            // Retired while connecting: nobody waits for this connection
            // any more, and the exit must not wait for it either.
            if (m_retirement.isRetired()) {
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
        m_conn = pending;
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
