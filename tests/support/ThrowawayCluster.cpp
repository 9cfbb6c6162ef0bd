/*
 * Builds a private PostgreSQL cluster inside a temporary folder and runs it with the tools found
 * in TARNEL_TEST_PGBIN. The constructor runs in a fixed order: folders, password file, initdb, a
 * free loopback port, settings appended to postgresql.conf, then the first start. It stops at the
 * first failure and leaves the reason in m_error. Each server tool runs through runTool, under
 * runuser as `postgres` when the program is root. exec() and query() open a fresh superuser
 * session over the cluster's Unix socket for each call, while config() describes password login
 * over TCP. The destructor stops the server immediately; the QTemporaryDir member then removes the
 * folder.
 */
#include "ThrowawayCluster.h"

#include "TestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The server refuses to run as root; as root its tools run as `postgres`.
bool asRoot()
{
    return ::geteuid() == 0;
}

// Binds a TCP socket to port 0 on the loopback address, so the kernel assigns an unused port,
// reads that port back with getsockname, and closes the socket before returning it.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    // sin_port is in network byte order; ntohs turns it into the plain number that is written into
    // postgresql.conf.
    return ntohs(address.sin_port);
}

// A superuser connection over the Unix socket in `socketDir`: a host that is a directory path
// makes libpq use the socket there, and initdb's --auth-local=trust lets it in without a password.
struct Session {
    PGconn *conn = nullptr;
    Session(const QString &socketDir, int port, const QString &database)
    {
        const QByteArray host = socketDir.toUtf8();
        const QByteArray portText = QByteArray::number(port);
        const QByteArray user = TestServer::superuser().toUtf8();
        const QByteArray db = database.toUtf8();
        // Both arrays end in nullptr, as PQconnectdbParams requires; the final 0 keeps `dbname` a
        // plain database name rather than a connection string.
        const char *keys[] = {"host", "port", "user", "dbname", "client_encoding", nullptr};
        const char *values[] = {host.constData(), portText.constData(), user.constData(), db.constData(), "UTF8",
                                nullptr};
        conn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(conn) != CONNECTION_OK)
            throw std::runtime_error(std::string("throwaway cluster connect failed: ") + PQerrorMessage(conn));
    }
    ~Session() { PQfinish(conn); }
};

} // namespace

ThrowawayCluster::ThrowawayCluster()
{
    const QString bin = qEnvironmentVariable("TARNEL_TEST_PGBIN");
    if (bin.isEmpty() || !m_dir.isValid()) {
        m_error = QStringLiteral("no TARNEL_TEST_PGBIN or no temporary directory");
        return;
    }
    const QString root = m_dir.path();
    QDir(root).mkpath(QStringLiteral("data"));
    QDir(root).mkpath(QStringLiteral("socket"));
    // Sets the root to mode 0755 (temporary folders are created owner-only), so group and others
    // can read and traverse it.
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QString passwordFile = root + QStringLiteral("/pwfile");
    {
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly)) {
            m_error = QStringLiteral("cannot write the password file");
            return;
        }
        file.write(TestServer::password().toUtf8() + '\n');
    }
    // As root, the tree is handed to `postgres`, because runTool then runs initdb and pg_ctl as
    // that user and they must write here.
    if (asRoot() && QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("postgres:postgres"), root}) != 0) {
        m_error = QStringLiteral("chown failed");
        return;
    }
    // scram-sha-256 applies to TCP logins (config()), trust to the Unix socket (Session); the
    // superuser name and password match the shared test clusters.
    if (!runTool(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), root + QStringLiteral("/data"), QStringLiteral("-U"), TestServer::superuser(),
                  QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("-A"), QStringLiteral("scram-sha-256"),
                  QStringLiteral("--auth-local=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C.UTF-8")}))
        return;
    // The password is only needed by initdb; on an early return the file stays, and it goes with
    // the temporary folder.
    QFile::remove(passwordFile);

    // m_port is set before the server ever starts, so the destructor takes a nonzero port to mean
    // a stop might be needed.
    m_port = freePort();
    QFile conf(root + QStringLiteral("/data/postgresql.conf"));
    // Append keeps initdb's file; PostgreSQL takes the last setting of a name, so these lines
    // override earlier ones.
    if (!conf.open(QIODevice::Append)) {
        m_error = QStringLiteral("cannot write postgresql.conf");
        return;
    }
    // Listens on loopback only, with its socket inside the tree; fsync, synchronous_commit and
    // full_page_writes are off because the data is thrown away anyway.
    conf.write(QStringLiteral("listen_addresses = '127.0.0.1'\n"
                              "port = %1\n"
                              "unix_socket_directories = '%2/socket'\n"
                              "fsync = off\n"
                              "synchronous_commit = off\n"
                              "full_page_writes = off\n"
                              "log_min_messages = warning\n")
                   .arg(m_port)
                   .arg(root)
                   .toUtf8());
    conf.close();
    // Only this first start decides isRunning(); later stop() and start() calls report through
    // their return values.
    m_running = start();
}

ThrowawayCluster::~ThrowawayCluster()
{
    // Immediate mode ends the server without waiting for sessions to finish; the result is
    // ignored, since the folder is removed either way.
    if (m_port)
        runTool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_dir.path() + QStringLiteral("/data"),
                                            QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                                            QStringLiteral("stop")});
}

// Output and errors are merged, so m_error holds everything the tool printed. A run counts as
// failed when it takes over 120 s, crashes or exits nonzero; for example "pg_ctl failed: "
// followed by its output.
bool ThrowawayCluster::runTool(const QString &tool, const QStringList &arguments)
{
    const QString path = qEnvironmentVariable("TARNEL_TEST_PGBIN") + QLatin1Char('/') + tool;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (asRoot())
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                             QStringLiteral("--"), path}
                                                     + arguments);
    else
        process.start(path, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

// -w waits up to 60 s (-t) for the shutdown to finish before pg_ctl reports.
bool ThrowawayCluster::stop()
{
    return runTool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_dir.path() + QStringLiteral("/data"),
                                              QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                                              QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("stop")});
}

// The server log goes to server.log in the root, outside the data directory; -w waits up to 60 s
// for the server to accept connections.
bool ThrowawayCluster::start()
{
    return runTool(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), m_dir.path() + QStringLiteral("/data"), QStringLiteral("-l"),
                    m_dir.path() + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
                    QStringLiteral("60"), QStringLiteral("start")});
}

// The first line of postmaster.pid is the postmaster's PID; a missing file gives 0, and so does
// text toLongLong cannot parse.
qint64 ThrowawayCluster::postmasterPid() const
{
    QFile file(m_dir.path() + QStringLiteral("/data/postmaster.pid"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().trimmed().toLongLong();
}

// Each call gets a new UUID, so two records made here never share an id.
ConnectionConfig ThrowawayCluster::config(const QString &database) const
{
    ConnectionConfig c;
    c.id = QUuid::createUuid();
    c.name = QStringLiteral("Throwaway");
    c.host = QStringLiteral("127.0.0.1");
    c.port = m_port;
    c.username = TestServer::superuser();
    c.database = database;
    c.sslMode = ConnectionConfig::SSLMode::disable;
    return c;
}

// One session per call; PQexec accepts several statements separated by semicolons and reports the
// status of the last one.
void ThrowawayCluster::exec(const QString &sql, const QString &database) const
{
    Session session(m_dir.path() + QStringLiteral("/socket"), m_port, database);
    PGresult *result = PQexec(session.conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    // The message is copied before PQclear, because it lives inside the result.
    const std::string error = PQresultErrorMessage(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error("throwaway cluster SQL failed: " + error);
}

// Only PGRES_TUPLES_OK passes, so a statement that returns no rows throws; only column 0 of each
// row is read.
QStringList ThrowawayCluster::query(const QString &sql, const QString &database) const
{
    Session session(m_dir.path() + QStringLiteral("/socket"), m_port, database);
    PGresult *result = PQexec(session.conn, sql.toUtf8().constData());
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        const std::string error = PQresultErrorMessage(result);
        PQclear(result);
        throw std::runtime_error("throwaway cluster query failed: " + error);
    }
    QStringList values;
    for (int r = 0; r < PQntuples(result); ++r)
        values.append(PQgetisnull(result, r, 0) ? QStringLiteral("<null>")
                                                : QString::fromUtf8(PQgetvalue(result, r, 0)));
    PQclear(result);
    return values;
}
