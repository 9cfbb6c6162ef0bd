// The connection's worker against the test cluster: which queued statements
// may open a lost connection again (none after a failed open), that a
// statement's future reports its end once, and, in processes of their own
// (this program started again with --child), a process that exits while a
// lost connection is being opened again, a page larger than the memory the
// process may use, a statement awaited through the adapter while its
// connection is closed, and a cancel whose process cannot be started.
#include "FailureText.h"
#include "ServerSessionProbe.h"
#include "TaskWait.h"
#include "TestServer.h"
#include "database/PgSession.h"
#include "database/PostgreSQLAdapter.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using SSLMode = ConnectionConfig::SSLMode;

const QString memoryText = QStringLiteral("The rows could not be loaded: not enough memory for this page.");

// The test server's parameters for `database`, without TLS.
PgConnectParams serverParams(const QString &database)
{
    const ConnectionConfig config = TestServer::config(database);
    PgConnectParams params;
    params.host = config.host.toUtf8();
    params.port = QByteArray::number(config.port);
    params.user = config.username.toUtf8();
    params.password = TestServer::password().toUtf8();
    params.database = database.toUtf8();
    params.sslMode = "disable";
    return params;
}

QString single(const RowList &rows)
{
    return rows.value(0).value(0).value_or(QStringLiteral("<null>"));
}

// Ends the adapter's server session from another one and waits until the
// server has let it go.
void terminateBackend(qint64 pid)
{
    TestServer::exec(QStringLiteral("postgres"), QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    for (int i = 0; i < 6000; ++i) {
        if (TestServer::query(QStringLiteral("postgres"),
                              QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = %1").arg(pid))
                .isEmpty())
            return;
        QThread::msleep(10);
    }
}

// The server process running the statement marked with `marker` (a
// comment in its text), once it runs; 0 when none did within a minute.
qint64 runningBackend(const QString &marker)
{
    for (int i = 0; i < 6000; ++i) {
        const QStringList pids = TestServer::query(
            QStringLiteral("postgres"),
            QStringLiteral("SELECT pid FROM pg_stat_activity WHERE state = 'active' AND pid <> pg_backend_pid() "
                           "AND query LIKE '%%1%'")
                .arg(marker));
        if (!pids.isEmpty())
            return pids.first().toLongLong();
        QThread::msleep(10);
    }
    return 0;
}

bool backendGone(qint64 pid)
{
    return TestServer::query(QStringLiteral("postgres"),
                             QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = %1").arg(pid))
        .isEmpty();
}

// Returns once the server has let `pid` go, checking every few
// milliseconds, and a moment later: by then its worker has let go of the
// statement it ran.
QCoro::Task<void> untilBackendGone(qint64 pid)
{
    for (int i = 0; i < 6000 && !backendGone(pid); ++i)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    co_await QCoro::sleepFor(std::chrono::milliseconds(200));
}

// In a process whose environment and home folder hold libpq's defaults (a
// password, startup options, an application name, a host address, a TLS
// mode, a root certificate the server's does not match, a password file):
// none of them reaches a connect.
int connectIgnoringEnvironment()
{
    auto noPassword = std::make_shared<PostgreSQLAdapter>(TestServer::config());
    const QString refused = failureText(noPassword->connect(QString()));
    if (refused.isEmpty() || noPassword->isConnected()) {
        std::fprintf(stderr, "an empty password authenticated\n");
        return 1;
    }
    // "require" encrypts without verifying the server against a root
    // certificate the home folder holds.
    auto adapter = std::make_shared<PostgreSQLAdapter>(TestServer::config(QStringLiteral("postgres"), SSLMode::require));
    try {
        TaskWait::wait(adapter->connect(TestServer::password()));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "the connect failed: %s\n", error.what());
        return 2;
    }
    const RowList rows = TaskWait::wait(adapter->execute(QStringLiteral(
        "SELECT current_setting('application_name') || ' / ' || current_setting('search_path') || ' / ' "
        "|| (SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid())")));
    if (single(rows) != u" / \"$user\", public / true") {
        std::fprintf(stderr, "the session runs with: %s\n", qPrintable(single(rows)));
        return 3;
    }
    return 0;
}

// The exit code of a child that could not set up what it was to test.
constexpr int cannotTest = 77;

std::atomic<bool> forkFailureLogged{false};

void noteForkFailure(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtWarningMsg && message.contains(QLatin1String("no process could be started")))
        forkFailureLogged = true;
}

// A session ended while a statement runs, in a process that may start no
// other process or thread: the cancel's process cannot be started, and
// that is logged. Root starts processes past any limit, so the process
// first becomes another user.
int endWithoutProcesses()
{
    auto session = std::make_unique<PgSession>();
    QFuture<PgOutcome> opened = session->open(serverParams(QStringLiteral("postgres")));
    opened.waitForFinished();
    if (!opened.result().ok())
        return 2;
    QFuture<PgOutcome> sleeping = session->run("SELECT pg_sleep(30) -- ended without processes");
    if (runningBackend(QStringLiteral("ended without processes")) == 0)
        return 4;
    if (::geteuid() == 0 && ::setuid(65534) != 0)
        return cannotTest;
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0)
        return cannotTest;
    qInstallMessageHandler(noteForkFailure);
    session.reset();
    for (int i = 0; i < 6000 && !forkFailureLogged; ++i)
        QThread::msleep(10);
    if (!forkFailureLogged) {
        std::fprintf(stderr, "no failure to start the cancel's process was logged\n");
        return 1;
    }
    return 0;
}

// What a child process does; its exit code says whether it saw what it
// expected (0) and its standard error why not.
int childMain(int argc, char **argv)
{
    const QByteArray mode = argv[2];
    const QString database = argc > 3 ? QString::fromUtf8(argv[3]) : QStringLiteral("postgres");
    if (mode == "memory") {
        // About 950 MB of address space: a page of 700 rows of 1 MiB cannot
        // be held next to everything else the process maps.
        const rlimit limit{950'000'000, 950'000'000};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            return 3;
    }
    QCoreApplication app(argc, argv);
    if (mode == "environment")
        return connectIgnoringEnvironment();
    if (mode == "forkless")
        return endWithoutProcesses();
    // Over TLS, so that an exit in the middle of a connect meets the TLS
    // library's own teardown.
    auto adapter = std::make_shared<PostgreSQLAdapter>(TestServer::config(database, SSLMode::require));
    TaskWait::wait(adapter->connect(TestServer::password()));

    if (mode == "closed") {
        // As a benchmark waits for a view: the events that end a statement
        // are handled at the top level, then a blocking wait runs an event
        // loop of its own. Here the statement's connection is closed while
        // it runs; its worker lets go of it only once the server stopped it,
        // long after the statement's result was taken.
        auto sleeping = adapter->execute(QStringLiteral("SELECT pg_sleep(30) -- closed while awaited"));
        const qint64 pid = runningBackend(QStringLiteral("closed while awaited"));
        if (pid == 0)
            return 4;
        adapter->disconnect(); // done at once: a statement was running
        QCoreApplication::processEvents();
        TaskWait::wait(untilBackendGone(pid));
        const QString text = failureText(std::move(sleeping));
        if (!text.contains(QLatin1String("closed"))) {
            std::fprintf(stderr, "the statement gave: %s\n", qPrintable(text.left(300)));
            return 1;
        }
        return 0;
    }
    if (mode == "memory") {
        const QString text = failureText(adapter->fetchRows(QStringLiteral("big"), {QStringLiteral("v")}, 1000, 0,
                                                            std::nullopt, std::nullopt, true));
        if (!text.contains(memoryText)) {
            std::fprintf(stderr, "the load gave: %s\n", qPrintable(text.left(300)));
            return 1;
        }
        // The connection goes on.
        if (single(TaskWait::wait(adapter->execute(QStringLiteral("SELECT 'still here'")))) != u"still here") {
            std::fprintf(stderr, "the connection did not go on\n");
            return 2;
        }
        return 0;
    }

    terminateBackend(backendPid(adapter));
    // As a table's reload does: a count and a page issued together; the
    // count meets the lost connection, and the page is never awaited.
    auto count = adapter->execute(QStringLiteral("SELECT 1"));
    auto page = adapter->execute(QStringLiteral("SELECT 2"));
    failureText(std::move(count));
    if (mode == "awaited") {
        // A statement issued after the loss opens the connection again; the
        // process exits while it does.
        auto next = adapter->execute(QStringLiteral("SELECT 3"));
    }
    return 0;
}

// Runs this program as a child in `mode`; empty when it exited normally
// with 0, else what went wrong.
QString runChild(const QString &mode, const QString &database = QStringLiteral("postgres"),
                 const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, database});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return QStringLiteral("did not end");
    }
    if (child.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("crashed: ") + QString::fromLocal8Bit(child.readAllStandardError()).right(500);
    if (child.exitCode() != 0)
        return QStringLiteral("exit code %1: ").arg(child.exitCode())
               + QString::fromLocal8Bit(child.readAllStandardError()).right(500);
    return QString();
}

} // namespace

class TestPgSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TARNEL_REQUIRE_SERVER(); }

    // Statements queued together with the one that meets a lost connection
    // fail with it and open nothing; a statement issued once the loss was
    // reported opens the connection again.
    void statementsQueuedBeforeALossDoNotReopen()
    {
        auto adapter = std::make_shared<PostgreSQLAdapter>(TestServer::config());
        TaskWait::wait(adapter->connect(TestServer::password()));
        const qint64 pid = backendPid(adapter);
        terminateBackend(pid);

        auto count = adapter->execute(QStringLiteral("SELECT 1"));
        auto page = adapter->execute(QStringLiteral("SELECT pg_backend_pid()::text"));
        const QString countText = failureText(std::move(count));
        QVERIFY2(countText.contains(QLatin1String("terminating connection")) || countText.contains(QLatin1String("was lost")),
                 qPrintable(countText));
        const QString pageText = failureText(std::move(page));
        QVERIFY2(pageText.contains(QLatin1String("The connection to the server was lost.")), qPrintable(pageText));
        QVERIFY(!adapter->isConnected());

        const qint64 again = backendPid(adapter);
        QVERIFY(again > 0 && again != pid);
        QVERIFY(adapter->isConnected());
        TaskWait::wait(adapter->disconnect());
    }

    // The same however the threads are timed: the worker meets the loss and
    // settles the count before the page beside it is submitted, as when the
    // interface thread is held up between the two under load. Until the
    // count's end has reached the interface thread, the page is still one
    // issued beside it.
    void statementIssuedBesideALossFailsWithItHoweverLate()
    {
        PgSession session;
        QFuture<PgOutcome> opened = session.open(serverParams(QStringLiteral("postgres")));
        opened.waitForFinished();
        QVERIFY(opened.result().ok());
        QFuture<PgOutcome> first = session.run("SELECT pg_backend_pid()::text");
        QTRY_VERIFY_WITH_TIMEOUT(first.isFinished(), 60000);
        const qint64 pid = single(first.result().rows).toLongLong();
        QVERIFY(pid > 0);
        terminateBackend(pid);

        QFuture<PgOutcome> count = session.run("SELECT 1");
        bool countReported = false;
        QFutureWatcher<PgOutcome> watcher;
        connect(&watcher, &QFutureWatcherBase::finished, this, [&countReported] { countReported = true; });
        watcher.setFuture(count);
        // Held up without handling an event until the worker has settled
        // the count.
        while (!count.isFinished())
            QThread::yieldCurrentThread();
        QFuture<PgOutcome> page = session.run("SELECT pg_backend_pid()::text");
        QTRY_VERIFY_WITH_TIMEOUT(countReported && page.isFinished(), 60000);
        QVERIFY(!count.result().ok() && !count.result().connectionUp);
        const PgOutcome pageOutcome = page.result();
        QVERIFY2(!pageOutcome.ok() && pageOutcome.failure->clientText == u"The connection to the server was lost.",
                 qPrintable(pageOutcome.ok() ? QStringLiteral("the page ran") : pageOutcome.failure->clientText));

        // Once the loss has been reported, the next statement opens the
        // connection again.
        QFuture<PgOutcome> again = session.run("SELECT pg_backend_pid()::text");
        QTRY_VERIFY_WITH_TIMEOUT(again.isFinished(), 60000);
        QVERIFY(again.result().ok());
        const qint64 reopened = single(again.result().rows).toLongLong();
        QVERIFY(reopened > 0 && reopened != pid);
    }

    // An open that fails leaves nothing to open again: the statement after
    // it fails as not connected, and reaches neither the server nor the
    // database of the open before.
    void failedOpenLeavesNothingToReopen()
    {
        const QString db = TestServer::createDatabase(QStringLiteral("session_failed_open"));
        PgSession session;
        QFuture<PgOutcome> opened = session.open(serverParams(db));
        opened.waitForFinished();
        QVERIFY(opened.result().ok());
        PgConnectParams missing = serverParams(db);
        missing.database = "session_no_such_database";
        QFuture<PgOutcome> refused = session.open(missing);
        refused.waitForFinished();
        QVERIFY(!refused.result().ok());

        QFuture<PgOutcome> next = session.run("SELECT current_database()::text");
        QTRY_VERIFY_WITH_TIMEOUT(next.isFinished(), 60000);
        const PgOutcome outcome = next.result();
        QVERIFY2(!outcome.ok(), qPrintable(single(outcome.rows)));
        QVERIFY(!outcome.connectionUp);
        QTRY_COMPARE_WITH_TIMEOUT(
            TestServer::query(QStringLiteral("postgres"),
                              QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1'").arg(db)),
            QStringList{QStringLiteral("0")}, 60000);
    }

    // The same through the adapter: a connect that fails after the
    // connection was lost leaves it not connected, and the next statement
    // does not open the connection that was lost.
    void failedConnectAfterALossLeavesNothingToReopen()
    {
        auto adapter = std::make_shared<PostgreSQLAdapter>(TestServer::config());
        TaskWait::wait(adapter->connect(TestServer::password()));
        terminateBackend(backendPid(adapter));
        const QString noError = QStringLiteral("<no error>");
        QVERIFY(failureText(adapter->execute(QStringLiteral("SELECT 1"))) != noError);
        QVERIFY(!adapter->isConnected());
        QVERIFY(failureText(adapter->connect(QStringLiteral("not the password"))) != noError);

        QCOMPARE(failureText(adapter->execute(QStringLiteral("SELECT 1"))), QStringLiteral("Not connected to a database."));
        QVERIFY(!adapter->isConnected());
    }

    // A cancel whose process cannot be started is logged, and the process
    // still ends normally.
    void cancelWithoutAProcessIsLogged()
    {
        const QString failure = runChild(QStringLiteral("forkless"));
        if (failure.startsWith(QStringLiteral("exit code %1:").arg(cannotTest)))
            QSKIP("This process cannot be kept from starting processes.");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // A statement whose future was cancelled before its turn is not sent.
    void cancelledStatementIsNotRun()
    {
        const QString db = TestServer::createDatabase(QStringLiteral("session_cancelled"));
        TestServer::exec(db, QStringLiteral("CREATE TABLE log (v text)"));
        PgSession session;
        QFuture<PgOutcome> opened = session.open(serverParams(db));
        opened.waitForFinished();
        QVERIFY(opened.result().ok());

        // The first statement waits for a lock another session holds until
        // the second statement has been cancelled, however slowly this
        // thread gets there.
        PgSession holder;
        QFuture<PgOutcome> holderOpened = holder.open(serverParams(db));
        holderOpened.waitForFinished();
        QVERIFY(holderOpened.result().ok());
        QFuture<PgOutcome> locked = holder.run("SELECT pg_advisory_lock(4711)");
        locked.waitForFinished();
        QVERIFY(locked.result().ok());

        QFuture<PgOutcome> waiting = session.run("SELECT pg_advisory_lock(4711), pg_advisory_unlock(4711)");
        QFuture<PgOutcome> inserting = session.run("INSERT INTO log VALUES ('sent')");
        QFuture<PgOutcome> after = session.run("INSERT INTO log VALUES ('after')");
        inserting.cancel();
        QFuture<PgOutcome> unlocked = holder.run("SELECT pg_advisory_unlock(4711)");
        unlocked.waitForFinished();
        QVERIFY(unlocked.result().ok());
        after.waitForFinished();
        QVERIFY(after.result().ok());
        QCOMPARE(TestServer::query(db, QStringLiteral("SELECT v FROM log")), QStringList{QStringLiteral("after")});
        QVERIFY(waiting.isFinished() && waiting.result().ok());
    }

    // A statement's future reports its end once. When the connection is
    // closed while the statement runs, the future is settled at once and
    // the worker lets go of the statement only when the server has stopped
    // it, after the result has been taken (moved out, as the adapter takes
    // it): a second report would resume a coroutine that awaited the
    // statement and has ended since.
    void statementEndsOnce()
    {
        PgSession session;
        QFuture<PgOutcome> opened = session.open(serverParams(QStringLiteral("postgres")));
        opened.waitForFinished();
        QVERIFY(opened.result().ok());

        QFuture<PgOutcome> sleeping = session.run("SELECT pg_sleep(30) -- ends once");
        int finished = 0;
        QFutureWatcher<PgOutcome> watcher;
        connect(&watcher, &QFutureWatcherBase::finished, this, [&finished] { ++finished; });
        watcher.setFuture(sleeping);
        const qint64 pid = runningBackend(QStringLiteral("ends once"));
        QVERIFY(pid > 0);
        session.close();
        QVERIFY(QTest::qWaitFor([&finished] { return finished > 0; }, 60000));
        const PgOutcome outcome = sleeping.takeResult();
        QVERIFY(!outcome.ok());
        TaskWait::wait(untilBackendGone(pid));
        QVERIFY(backendGone(pid));
        QCOMPARE(finished, 1);
        QVERIFY(!sleeping.isCanceled());
    }

    // The same through the adapter, awaited as the app awaits a statement,
    // with a blocking wait after it as in tests and benchmarks: the process
    // ends normally.
    void awaitedStatementClosedWhileRunning()
    {
        const QString failure = runChild(QStringLiteral("closed"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // A process that exits while its worker opens a lost connection again
    // (over TLS) ends normally, every time: the page read nobody awaits
    // opens nothing, and a reopen that someone awaited is given up and
    // joined before the libraries are torn down.
    void exitWhileReopening_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("page read beside a failed count") << QStringLiteral("unawaited");
        QTest::newRow("statement issued after the loss") << QStringLiteral("awaited");
    }

    void exitWhileReopening()
    {
        QFETCH(QString, mode);
        QStringList failures;
        for (int run = 0; run < 40; ++run) {
            const QString failure = runChild(mode);
            if (!failure.isEmpty())
                failures.append(QStringLiteral("run %1 %2").arg(run).arg(failure));
        }
        QVERIFY2(failures.isEmpty(),
                 qPrintable(QStringLiteral("%1 of 40 runs: ").arg(failures.size()) + failures.join(u'\n')));
    }

    // libpq's environment variables and the files it reads by default in
    // the home folder decide nothing: only the saved connection does.
    void environmentAndHomeFilesAreIgnored_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("homeFile");
        const QString password = TestServer::password();
        QTest::newRow("PGPASSWORD") << QStringList{QStringLiteral("PGPASSWORD=") + password} << QString();
        QTest::newRow("~/.pgpass") << QStringList{} << QStringLiteral(".pgpass");
        QTest::newRow("~/.postgresql/root.crt of another server") << QStringList{} << QStringLiteral(".postgresql/root.crt");
        QTest::newRow("PGSSLMODE, PGSSLROOTCERT")
            << QStringList{QStringLiteral("PGSSLMODE=verify-full"), QStringLiteral("PGSSLROOTCERT=%HOME%/other.crt")}
            << QStringLiteral("other.crt");
        QTest::newRow("PGOPTIONS, PGAPPNAME")
            << QStringList{QStringLiteral("PGOPTIONS=-c search_path=elsewhere"), QStringLiteral("PGAPPNAME=environment")}
            << QString();
        QTest::newRow("PGTARGETSESSIONATTRS, PGCONNECT_TIMEOUT, PGHOSTADDR")
            << QStringList{QStringLiteral("PGTARGETSESSIONATTRS=standby"), QStringLiteral("PGCONNECT_TIMEOUT=1"),
                           QStringLiteral("PGHOSTADDR=192.0.2.1")}
            << QString();
    }
    void environmentAndHomeFilesAreIgnored()
    {
        QFETCH(QStringList, variables);
        QFETCH(QString, homeFile);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        if (homeFile == u".pgpass") {
            QFile passwords(home.filePath(homeFile));
            QVERIFY(passwords.open(QIODevice::WriteOnly));
            passwords.write("*:*:*:*:" + TestServer::password().toUtf8() + '\n');
            passwords.close();
            QVERIFY(passwords.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        } else if (!homeFile.isEmpty()) {
            // A root certificate that did not sign the server's.
            QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".postgresql")));
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-x509"),
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-nodes"),
                           QStringLiteral("-subj"), QStringLiteral("/CN=other"), QStringLiteral("-newkey"),
                           QStringLiteral("rsa:2048"), QStringLiteral("-keyout"),
                           home.filePath(QStringLiteral("other.key")), QStringLiteral("-out"), home.filePath(homeFile)});
            QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        for (const QString &variable : variables)
            environment.insert(variable.section(u'=', 0, 0),
                               variable.section(u'=', 1).replace(QStringLiteral("%HOME%"), home.path()));
        const QString failure = runChild(QStringLiteral("environment"), QStringLiteral("postgres"), environment);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // A page that does not fit in the memory the process may use fails with
    // a clear error, and the process and its connection go on.
    void pageBeyondMemoryFailsAlone()
    {
        const QString db = TestServer::createDatabase(QStringLiteral("session_memory"));
        TestServer::exec(db, QStringLiteral("CREATE TABLE big (v text); "
                                            "INSERT INTO big SELECT repeat('x', 1048576) FROM generate_series(1, 700)"));
        const QString failure = runChild(QStringLiteral("memory"), db);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestPgSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pgsession.moc"
