// A server process that stops answering (frozen with SIGSTOP, as a stalled
// network looks to the client) while a statement waits on it: closing or
// replacing its adapter returns at once, the waiting operations end, and the
// connection workflow goes on. A process that quits while the cancel of a
// closed connection waits on a frozen server (this program started again
// with --child) ends promptly and cleanly. The process that sends such a
// cancel holds none of the application's descriptors and ends with it.
// Every frozen process is resumed at the end of its test, also when the
// test fails.
#include "database/AppState.h"
#include "database/MemorySecretStore.h"
#include "database/PostgreSQLAdapter.h"
#include "database/UserFacingError.h"

#include "ServerSessionProbe.h"
#include "TaskWait.h"
#include "TestServer.h"
#include "TestSettings.h"
#include "ThrowawayCluster.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// A limit for waiting on an event, far beyond what it takes even on a machine
// with every core busy. What must not wait on the server is shown by ending
// while the server is still frozen, not by a clock.
constexpr int eventMs = 60000;

// The end of an operation that nobody awaits: whether it ended and its error.
struct Ending {
    bool done = false;
    QString error;
};

// Shared: the operation may end after the test function has returned.
template <typename T>
QCoro::Task<void> watch(QCoro::Task<T> task, std::shared_ptr<Ending> ending)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        ending->error = userFacingDescription(error);
    }
    ending->done = true;
}

template <typename T>
std::shared_ptr<Ending> start(QCoro::Task<T> task)
{
    auto ending = std::make_shared<Ending>();
    watch(std::move(task), ending);
    return ending;
}

bool backendGone(qint64 pid)
{
    return TestServer::query(QStringLiteral("postgres"),
                             QStringLiteral("SELECT pid FROM pg_stat_activity WHERE pid = %1").arg(pid))
        .isEmpty();
}

bool statementActive(qint64 pid, const QString &text)
{
    return !TestServer::query(QStringLiteral("postgres"),
                              QStringLiteral("SELECT pid FROM pg_stat_activity WHERE pid = %1 AND state = 'active' "
                                             "AND position('%2' in query) > 0")
                                  .arg(pid)
                                  .arg(text))
                .isEmpty();
}

DatabaseAdapterPtr makePostgreSQLAdapter(const ConnectionConfig &config)
{
    return std::make_shared<PostgreSQLAdapter>(config);
}

// A PostgreSQL adapter whose close also waits until its server process has
// ended, as a close that takes leave of the server would: while that
// process is frozen the close does not come back, and whoever awaits it
// waits with it.
class ServerAwaitingAdapter : public PostgreSQLAdapter {
public:
    using PostgreSQLAdapter::PostgreSQLAdapter;
    qint64 serverPid = 0;

    QCoro::Task<void> disconnect() override
    {
        const auto self = shared_from_this();
        const qint64 pid = serverPid;
        co_await PostgreSQLAdapter::disconnect();
        while (pid > 0 && !backendGone(pid))
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
};

// The child: connects to the server on the port it was given, starts a
// long statement, reports its server process and waits for a line on its
// standard input. Then it disconnects, as the user would, and a moment
// later quits: the application object goes, and the process ends.
int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ConnectionConfig config = TestServer::config();
    config.port = QByteArray(argv[2]).toLongLong();
    auto adapter = std::make_shared<PostgreSQLAdapter>(config);
    TaskWait::wait(adapter->connect(TestServer::password()));
    const qint64 pid = backendPid(adapter);
    const auto sleeping = start(adapter->execute(QStringLiteral("SELECT pg_sleep(600)::text")));
    std::printf("%lld\n", static_cast<long long>(pid));
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    const auto closing = start(adapter->disconnect());
    // The quit comes a moment later, once the close's cancel is on its way.
    QElapsedTimer moment;
    moment.start();
    while (moment.elapsed() < 1000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return closing->done && sleeping->done ? 0 : 5;
}

// The child for the cancel's own process: holds `marker` open (as the
// application holds files and sockets), connects to the server on the port
// it was given, starts a long statement, reports its server process and
// waits for a line on its standard input. Then it disconnects, which sends
// the cancel from a process of its own, and waits to be killed.
int cancellingChildMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (::open(argv[3], O_RDONLY) < 0)
        return 6;
    ConnectionConfig config = TestServer::config();
    config.port = QByteArray(argv[2]).toLongLong();
    auto adapter = std::make_shared<PostgreSQLAdapter>(config);
    TaskWait::wait(adapter->connect(TestServer::password()));
    const qint64 pid = backendPid(adapter);
    const auto sleeping = start(adapter->execute(QStringLiteral("SELECT pg_sleep(600)::text")));
    std::printf("%lld\n", static_cast<long long>(pid));
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    const auto closing = start(adapter->disconnect());
    for (;;) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

// The fields of /proc/<pid>/stat after the command's name: the state, then
// the parent's process id.
QStringList processStat(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    return QString::fromLatin1(text.mid(text.lastIndexOf(')') + 2)).split(u' ');
}

// A process whose parent is `parent`; 0 when there is none.
qint64 childOf(qint64 parent)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && processStat(pid).value(1).toLongLong() == parent)
            return pid;
    }
    return 0;
}

// Ended, or ended and not yet reaped.
bool processEnded(qint64 pid)
{
    const QStringList stat = processStat(pid);
    return stat.isEmpty() || stat.first() == u"Z";
}

// What each descriptor of the process refers to, by number.
QMap<int, QString> descriptors(qint64 pid)
{
    QMap<int, QString> held;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files | QDir::Dirs)) {
        char target[4096];
        const ssize_t length = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        if (length > 0)
            held.insert(fd.toInt(), QString::fromLocal8Bit(target, length));
    }
    return held;
}

// Killed when this goes out of scope, also when the test fails.
class KilledOnExit {
public:
    explicit KilledOnExit(qint64 pid) : m_pid(pid) {}
    ~KilledOnExit()
    {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGKILL);
    }
    KilledOnExit(const KilledOnExit &) = delete;
    KilledOnExit &operator=(const KilledOnExit &) = delete;

private:
    qint64 m_pid;
};

} // namespace

class TestFrozenBackend : public QObject {
    Q_OBJECT

    TestSettings m_settings;

private slots:
    void initTestCase() { TARNEL_REQUIRE_SERVER(); }
    void init() { m_settings.reset(); }

    // The statement runs when its server process freezes; the close cancels
    // it, so once the process runs again it ends at once rather than after
    // its ten minutes, and the connection closes without anyone waiting.
    void disconnectCancelsAndReturnsAtOnce()
    {
        auto adapter = std::make_shared<PostgreSQLAdapter>(TestServer::config());
        TaskWait::wait(adapter->connect(TestServer::password()));
        const qint64 pid = backendPid(adapter);
        const auto sleeping = start(adapter->execute(QStringLiteral("SELECT pg_sleep(600)::text")));
        QTRY_VERIFY_WITH_TIMEOUT(statementActive(pid, QStringLiteral("pg_sleep(600)")), eventMs);
        StoppedBackend frozen(pid);
        const auto queued = start(adapter->execute(QStringLiteral("SELECT 1")));

        const auto closing = start(adapter->disconnect());
        QTRY_VERIFY_WITH_TIMEOUT(closing->done, eventMs);
        QVERIFY(frozen.isStopped());
        QVERIFY(closing->error.isEmpty());
        QVERIFY(!adapter->isConnected());
        // Nothing that waited on the closed connection waits any longer.
        QTRY_VERIFY_WITH_TIMEOUT(sleeping->done && queued->done, eventMs);
        QVERIFY(!sleeping->error.isEmpty());
        QVERIFY(!queued->error.isEmpty());

        frozen.resume();
        QTRY_VERIFY_WITH_TIMEOUT(backendGone(pid), eventMs);

        // The adapter connects again on a new connection.
        TaskWait::wait(adapter->connect(TestServer::password()));
        QVERIFY(backendPid(adapter) != pid);
    }

    // The whole server stops answering (its main process and the statement's
    // process are frozen) after a disconnect while a statement ran, and the
    // user quits: the process ends within a few seconds, normally, and no
    // thread waits on the server past the application object.
    void quitEndsWhileTheServerIsFrozen()
    {
        ThrowawayCluster cluster;
        QVERIFY2(cluster.isRunning(), qPrintable(cluster.error()));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QString::number(cluster.config().port)});
        QVERIFY(child.waitForStarted(60000));
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() != QProcess::Running, 60000);
        const qint64 pid = child.readLine().trimmed().toLongLong();
        QVERIFY2(pid > 0, child.readAllStandardError().constData());
        QTRY_VERIFY_WITH_TIMEOUT(!cluster.query(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE pid = %1 "
                                                               "AND state = 'active'")
                                                    .arg(pid))
                                      .isEmpty(),
                                 60000);

        StoppedBackend frozenServer(cluster.postmasterPid());
        StoppedBackend frozenSession(pid);
        QVERIFY(frozenServer.isStopped() && frozenSession.isStopped());
        child.write("quit\n");
        // A couple of seconds are enough; the limit leaves room for a
        // loaded machine, and without the fix the process waits as long as
        // the server is frozen.
        const bool ended = child.waitForFinished(60000);
        frozenSession.resume();
        frozenServer.resume();
        if (!ended) {
            child.waitForFinished(60000);
            QFAIL("the process did not end while the server was frozen");
        }
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
    }

    // The cancel of a closed connection waits on a frozen server in a
    // process of its own. That process holds nothing of the application's:
    // no descriptor but standard input, output and error, and the socket of
    // its request. When the application ends (here killed, as in a crash)
    // it ends too, while the server is still frozen.
    void cancelProcessHoldsNothingAndEndsWithTheApplication()
    {
        ThrowawayCluster cluster;
        QVERIFY2(cluster.isRunning(), qPrintable(cluster.error()));
        QTemporaryFile marker;
        QVERIFY(marker.open());
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--cancelling-child"), QString::number(cluster.config().port), marker.fileName()});
        QVERIFY(child.waitForStarted(60000));
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() != QProcess::Running, 60000);
        const qint64 pid = child.readLine().trimmed().toLongLong();
        QVERIFY2(pid > 0, child.readAllStandardError().constData());
        QTRY_VERIFY_WITH_TIMEOUT(!cluster.query(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE pid = %1 "
                                                               "AND state = 'active'")
                                                    .arg(pid))
                                      .isEmpty(),
                                 60000);

        StoppedBackend frozenServer(cluster.postmasterPid());
        StoppedBackend frozenSession(pid);
        QVERIFY(frozenServer.isStopped() && frozenSession.isStopped());
        const qint64 application = child.processId();
        child.write("close\n");
        QVERIFY(child.waitForBytesWritten(60000));
        // Once the cancel's process is there, the application is held still:
        // it neither gives up on the request after its time bound nor ends it.
        qint64 request = 0;
        QElapsedTimer waited;
        waited.start();
        while (request == 0 && waited.elapsed() < eventMs)
            request = childOf(application);
        QVERIFY(request > 0);
        KilledOnExit requestKilled(request);
        StoppedBackend heldApplication(application);
        QVERIFY(heldApplication.isStopped());

        QSet<QString> applicationHolds;
        for (const QString &target : descriptors(application))
            applicationHolds.insert(target);
        const auto ownSockets = [&applicationHolds](const QMap<int, QString> &held) {
            QStringList sockets;
            for (auto fd = held.cbegin(); fd != held.cend(); ++fd) {
                if (fd.key() > 2 && fd.value().startsWith(QLatin1String("socket:")) && !applicationHolds.contains(fd.value()))
                    sockets.append(fd.value());
            }
            return sockets;
        };
        // It lets go of the application's descriptors before it opens its
        // own socket.
        QTRY_VERIFY_WITH_TIMEOUT(!ownSockets(descriptors(request)).isEmpty(), eventMs);
        const QMap<int, QString> held = descriptors(request);
        QStringList beyondStandard;
        for (auto fd = held.cbegin(); fd != held.cend(); ++fd) {
            if (fd.key() > 2)
                beyondStandard.append(QStringLiteral("%1 -> %2").arg(fd.key()).arg(fd.value()));
        }
        QVERIFY2(beyondStandard.size() == 1 && ownSockets(held).size() == 1, qPrintable(beyondStandard.join(u", ")));
        QVERIFY(!held.values().contains(QFileInfo(marker.fileName()).canonicalFilePath()));

        ::kill(pid_t(application), SIGKILL);
        QVERIFY(child.waitForFinished(60000));
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(request), eventMs);
        QVERIFY(frozenServer.isStopped());
    }

    // The live connection's server process freezes while a row fetch and a
    // schema reload wait on it. Switching database, connecting to another
    // server and disconnecting each finish at once; the operations that
    // waited end and write nothing, and once the process runs again its
    // connection is closed. A switch awaits the close of the connection it
    // replaces, which returns at once (it cancels the statement); a connect
    // or a disconnect does not await it at all, shown with a close that
    // waits for the frozen process to end.
    void workflowGoesOnPastAFrozenConnection_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("closeWaitsForServer");
        QTest::newRow("database switch") << QStringLiteral("switch") << false;
        QTest::newRow("connect to another server") << QStringLiteral("connect") << true;
        QTest::newRow("disconnect") << QStringLiteral("disconnect") << true;
    }
    void workflowGoesOnPastAFrozenConnection()
    {
        QFETCH(QString, action);
        QFETCH(bool, closeWaitsForServer);
        const QString first = TestServer::createDatabase(QStringLiteral("frozen_first"));
        const QString second = TestServer::createDatabase(QStringLiteral("frozen_second"));
        TestServer::exec(first, QStringLiteral("CREATE TABLE orders (id integer PRIMARY KEY)"));
        TestServer::exec(second, QStringLiteral("CREATE TABLE customers (id integer PRIMARY KEY)"));

        AppState state(std::make_shared<MemorySecretStore>(), [closeWaitsForServer](const ConnectionConfig &config) {
            return closeWaitsForServer ? std::make_shared<ServerAwaitingAdapter>(config) : makePostgreSQLAdapter(config);
        });
        QVERIFY(TaskWait::wait(state.connect(TestServer::config(first), TestServer::password(), true)));
        TaskWait::wait(state.selectDatabase(first));
        QCOMPARE(tableNames(state.currentSchema()), QStringList{QStringLiteral("orders")});
        const DatabaseAdapterPtr frozenAdapter = state.activeAdapter();
        const qint64 pid = backendPid(frozenAdapter);
        if (auto awaiting = std::dynamic_pointer_cast<ServerAwaitingAdapter>(frozenAdapter))
            awaiting->serverPid = pid;

        StoppedBackend frozen(pid);
        const auto fetch = start(frozenAdapter->execute(QStringLiteral("SELECT id::text FROM orders")));
        const auto reload = start(state.loadSchema());
        QTest::qWait(200);
        QVERIFY(!fetch->done && !reload->done);

        std::shared_ptr<Ending> workflow;
        if (action == QLatin1String("switch"))
            workflow = start(state.selectDatabase(second));
        else if (action == QLatin1String("connect"))
            workflow = start(state.connect(
                TestServer::config(QStringLiteral("postgres"), ConnectionConfig::SSLMode::disable, true),
                TestServer::password(), true));
        else
            workflow = start(state.disconnect());
        QTRY_VERIFY_WITH_TIMEOUT(workflow->done, eventMs);
        QTRY_VERIFY_WITH_TIMEOUT(fetch->done && reload->done, eventMs);
        QVERIFY(frozen.isStopped());

        QVERIFY(state.activeAdapter() != frozenAdapter);
        QVERIFY(!state.isLoadingSchema());
        QVERIFY2(!state.connectionError(), qPrintable(state.connectionError().value_or(QString())));
        if (action == QLatin1String("switch")) {
            QCOMPARE(state.selectedDatabase(), std::optional<QString>(second));
            QCOMPARE(tableNames(state.currentSchema()), QStringList{QStringLiteral("customers")});
        } else if (action == QLatin1String("connect")) {
            QVERIFY(state.activeAdapter() && state.activeAdapter()->isConnected());
            QCOMPARE(state.activeConfig()->port, TestServer::config(QString(), ConnectionConfig::SSLMode::disable, true).port);
            QVERIFY(!state.currentSchema());
        } else {
            QVERIFY(!state.activeAdapter());
            QVERIFY(!state.activeConfig());
            QVERIFY(!state.currentSchema());
        }

        // Once the server answers again, the old connection is closed.
        frozen.resume();
        QTRY_VERIFY_WITH_TIMEOUT(backendGone(pid), eventMs);
        TaskWait::wait(state.disconnect());
    }
};

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    if (argc > 3 && qstrcmp(argv[1], "--cancelling-child") == 0)
        return cancellingChildMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestFrozenBackend test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_frozenbackend.moc"
