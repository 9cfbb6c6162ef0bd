/*
 * Gives tests a PostgreSQL server described by TARNEL_TEST_* environment variables. It provides
 * configs for the app's own adapter, short libpq connections over the socket for fixture SQL, a
 * connection opened the way the app opens one, and control of a transaction-mode pooler. Every
 * failing server step throws std::runtime_error carrying the libpq message.
 */
#include "TestServer.h"

#include "database/SessionSettings.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QStringDecoder>
#include <libpq-fe.h>
#include <stdexcept>

namespace TestServer {

static QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

bool available()
{
    // Both values are needed because config uses the TCP port while fixture connections use the
    // socket path as their host.
    return !env("TARNEL_TEST_PGPORT").isEmpty() && !env("TARNEL_TEST_PGSOCKET").isEmpty();
}

QString password()
{
    return env("TARNEL_TEST_PGPASSWORD");
}

QString superuser()
{
    return env("TARNEL_TEST_PGUSER");
}

ConnectionConfig config(const QString &database, ConnectionConfig::SSLMode mode, bool plain)
{
    ConnectionConfig c;
    // Each call gets a fresh id, so two configs for the same database stay distinct.
    c.id = QUuid::createUuid();
    c.name = plain ? QStringLiteral("Test (plain)") : QStringLiteral("Test");
    c.host = env("TARNEL_TEST_PGHOST");
    // An unset or non-numeric variable gives port 0.
    c.port = env(plain ? "TARNEL_TEST_PGPORT_PLAIN" : "TARNEL_TEST_PGPORT").toLongLong();
    c.username = superuser();
    c.database = database;
    c.sslMode = mode;
    return c;
}

namespace {
// Every character, a leading U+FEFF included.
QString exactText(const char *utf8)
{
    // ConvertInitialBom keeps a leading byte order mark in the decoded text instead of dropping
    // it.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8));
}

struct Connection {
    PGconn *conn = nullptr;
    explicit Connection(const QString &database)
    {
        const QByteArray host = env("TARNEL_TEST_PGSOCKET").toUtf8();
        const QByteArray port = env("TARNEL_TEST_PGPORT").toUtf8();
        const QByteArray user = superuser().toUtf8();
        const QByteArray db = database.toUtf8();
        const char *keys[] = {"host", "port", "user", "dbname", "client_encoding", nullptr};
        const char *values[] = {host.constData(), port.constData(), user.constData(), db.constData(), "UTF8", nullptr};
        // No password is sent; these connections reach the server through the socket as the
        // superuser.
        conn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(conn) != CONNECTION_OK)
            throw std::runtime_error(std::string("test fixture connect failed: ") + PQerrorMessage(conn));
    }
    ~Connection() { PQfinish(conn); }
};
} // namespace

void exec(const QString &database, const QString &sql)
{
    Connection c(database);
    PGresult *result = PQexec(c.conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    // The message is copied before PQclear frees the result that owns it.
    std::string error = PQresultErrorMessage(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error("test fixture SQL failed: " + error);
}

QStringList query(const QString &database, const QString &sql)
{
    Connection c(database);
    PGresult *result = PQexec(c.conn, sql.toUtf8().constData());
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        std::string error = PQresultErrorMessage(result);
        PQclear(result);
        throw std::runtime_error("test fixture query failed: " + error);
    }
    QStringList values;
    for (int row = 0; row < PQntuples(result); ++row)
        values << (PQgetisnull(result, row, 0) ? QStringLiteral("<null>") : exactText(PQgetvalue(result, row, 0)));
    PQclear(result);
    return values;
}

QString createDatabase(const QString &prefix)
{
    static QAtomicInt counter;
    // For example, prefix state, pid 4242, clock 1700000012345 and counter 0 give
    // state_4242_12345_0; the counter keeps names distinct when one process asks twice in the same
    // millisecond.
    const QString name = QStringLiteral("%1_%2_%3_%4")
                             .arg(prefix)
                             .arg(QCoreApplication::applicationPid())
                             .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
                             .arg(counter.fetchAndAddRelaxed(1));
    // The statement is issued from the postgres database because the new one does not exist yet.
    exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
    return name;
}

PGconn *connectLikeTheApp(const QString &database)
{
    const QByteArray host = env("TARNEL_TEST_PGHOST").toUtf8();
    const QByteArray port = env("TARNEL_TEST_PGPORT").toUtf8();
    const QByteArray user = superuser().toUtf8();
    const QByteArray secret = password().toUtf8();
    const QByteArray dbname = database.toUtf8();
    const char *keys[] = {"host", "port", "user", "password", "dbname", "sslmode", "client_encoding", nullptr};
    const char *values[] = {host.constData(), port.constData(), user.constData(), secret.constData(),
                            dbname.constData(), "disable", "UTF8", nullptr};
    PGconn *conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string error = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("libpq: " + error);
    }
    // The session setup's result is discarded; the caller owns the returned connection and must
    // close it with PQfinish.
    PQclear(PQexec(conn, SessionSettings::firstConnect().constData()));
    return conn;
}

int transactionPoolerPort()
{
    // Returns 0 when the variable is unset or not a number.
    return qEnvironmentVariableIntValue("TARNEL_TEST_PGBOUNCER_TX_PORT");
}

void renewPooledServerConnections(const QString &database)
{
    const QByteArray host = env("TARNEL_TEST_PGHOST").toUtf8();
    const QByteArray port = QByteArray::number(transactionPoolerPort());
    const QByteArray user = superuser().toUtf8();
    const QByteArray secret = password().toUtf8();
    const char *keys[] = {"host", "port", "user", "password", "dbname", "sslmode", nullptr};
    const char *values[] = {host.constData(), port.constData(), user.constData(), secret.constData(), "pgbouncer",
                            "disable", nullptr};
    PGconn *conn = PQconnectdbParams(keys, values, 0);
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
    } else {
        // The admin console takes a database name as a quoted identifier.
        const QByteArray sql =
            "RECONNECT \"" + database.toUtf8().replace('"', "\"\"") + '"';
        // For example, a database named a"b sends RECONNECT "a""b".
        PGresult *result = PQexec(conn, sql.constData());
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            error = PQresultErrorMessage(result);
        PQclear(result);
    }
    // The connection is finished on every path before any error is thrown.
    PQfinish(conn);
    if (!error.empty())
        throw std::runtime_error("pooler admin console: " + error);
}

} // namespace TestServer
