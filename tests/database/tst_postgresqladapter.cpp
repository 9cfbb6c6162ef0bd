// PostgreSQLAdapter against the test clusters: connecting in every SSL mode,
// the messages of failed connects, the connection's lifecycle, databases,
// and a connection that the server ends.
#include "FailureText.h"
#include "TaskWait.h"
#include "TestServer.h"
#include "database/DatabaseError.h"
#include "database/PostgreSQLAdapter.h"
#include "database/UserFacingError.h"

#include <QTest>
#include <QThread>
#include <QUuid>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using SSLMode = ConnectionConfig::SSLMode;

// Adapters are held by shared_ptr; droppedAdapterClosesItsConnection ends one with reset() and
// then checks that its server session goes away.
std::shared_ptr<PostgreSQLAdapter> adapterFor(const ConnectionConfig &config)
{
    return std::make_shared<PostgreSQLAdapter>(config);
}

// Returns the first cell of the first row. An empty result, a short row and a NULL all read as
// "<null>", so a missing answer fails the comparison with a readable value.
QString single(const RowList &rows)
{
    return rows.value(0).value(0).value_or(QStringLiteral("<null>"));
}

// Expected texts used by several data rows. The refused text is what a closed port gives in both
// the disable and require modes. tlsText is what require gives against a server without TLS.
const QString refusedText = QStringLiteral(
    "Connection failed: Connection refused — check the host, port, and that PostgreSQL is configured to accept "
    "remote connections.");
const QString tlsText =
    QStringLiteral("Connection failed: SSL/TLS error — try changing the SSL mode in the connection settings.");

// A TCP socket on 127.0.0.1 with a free port; listening when asked.
struct LocalSocket {
    // The socket's descriptor, closed by the destructor.
    int fd = -1;
    // The port the kernel chose, in host byte order.
    quint16 port = 0;
    // The value-initialised address has sin_port 0, so bind lets the kernel pick a free loopback
    // port, and getsockname reads back which one. With listening set, the backlog of 4 lets the
    // kernel complete TCP handshakes on its own, even though nothing ever calls accept().
    explicit LocalSocket(bool listening)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        // getsockname returns sin_port in network byte order, so it is converted before it is used
        // as a ConnectionConfig port.
        port = ntohs(address.sin_port);
        if (listening)
            ::listen(fd, 4);
    }
    ~LocalSocket() { ::close(fd); }
};

// The socket is bound but never listening, and the temporary closes it at the end of the return
// statement. Connecting to the returned port is therefore refused.
quint16 closedPort()
{
    return LocalSocket(false).port;
}

} // namespace

// Registers the enum with Qt's meta-type system so that QTest::addColumn and QFETCH can carry it
// in data rows.
Q_DECLARE_METATYPE(ConnectionConfig::SSLMode)

class TestPostgreSQLAdapter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TARNEL_REQUIRE_SERVER(); }

    void connectsInEverySslMode_data()
    {
        QTest::addColumn<SSLMode>("mode");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("expected"); // "t"/"f": encrypted; else the error text
        // A TLS server answers every mode but disable with an encrypted session. A plain server
        // can only serve unencrypted sessions, so require fails there with tlsText.
        QTest::newRow("disable, TLS server") << SSLMode::disable << false << "f";
        QTest::newRow("prefer, TLS server") << SSLMode::prefer << false << "t";
        QTest::newRow("require, TLS server") << SSLMode::require << false << "t";
        QTest::newRow("disable, plain server") << SSLMode::disable << true << "f";
        QTest::newRow("prefer, plain server") << SSLMode::prefer << true << "f";
        QTest::newRow("require, plain server") << SSLMode::require << true << tlsText;
    }
    void connectsInEverySslMode()
    {
        QFETCH(SSLMode, mode);
        QFETCH(bool, plain);
        QFETCH(QString, expected);
        auto adapter = adapterFor(TestServer::config(QStringLiteral("postgres"), mode, plain));
        // An expected value longer than one character is an error text. Otherwise connect must
        // succeed, and the server's own view of this backend tells whether TLS is in use.
        const QString error = failureText(adapter->connect(TestServer::password()));
        if (expected.size() > 1) {
            QCOMPARE(error, expected);
            QVERIFY(!adapter->isConnected());
            return;
        }
        QCOMPARE(error, QStringLiteral("<no error>"));
        QVERIFY(adapter->isConnected());
        // pg_stat_ssl.ssl is boolean, and its text form is "true" or "false". Its first letter
        // matches the data row, e.g. prefer against a TLS server yields "true", which gives "t".
        const RowList rows = TaskWait::wait(adapter->execute(
            QStringLiteral("SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid()")));
        QCOMPARE(single(rows).left(1), expected);
        TaskWait::wait(adapter->disconnect());
    }

    void connectFailuresReadAsTheirCause_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port"); // 0: the main cluster's, -1: a closed port
        QTest::addColumn<QString>("user"); // empty: the superuser
        QTest::addColumn<QString>("password"); // "<right>": the superuser's
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("expected"); // "…x": a libpq text ending in x
        QTest::addColumn<SSLMode>("mode");
        const QString localhost = QStringLiteral("127.0.0.1");
        const QString authenticationFailed = QStringLiteral("Authentication failed. Check your username and password.");
        const QString missingDatabase = QStringLiteral("Connection failed: Database does not exist.");
        // A wrong superuser password (the empty user keeps the superuser) must read as an
        // authentication failure in every SSL mode.
        QTest::newRow("wrong password") << localhost << 0 << "" << "not-the-password" << "postgres"
                                        << authenticationFailed << SSLMode::disable;
        // libpq retries "prefer" without TLS after the server refused it: the
        // refusal is still read from the server's answer.
        QTest::newRow("wrong password, prefer") << localhost << 0 << "" << "not-the-password" << "postgres"
                                                << authenticationFailed << SSLMode::prefer;
        QTest::newRow("wrong password, require") << localhost << 0 << "" << "not-the-password" << "postgres"
                                                 << authenticationFailed << SSLMode::require;
        // An unknown role reads the same as a wrong password.
        QTest::newRow("unknown role") << localhost << 0 << "tarnel_no_such_role" << "any" << "postgres"
                                      << authenticationFailed << SSLMode::disable;
        // The expected text begins with "…". Only its ending is checked, after libpq's own
        // "connection to server at" prefix, whose host and port part varies.
        QTest::newRow("no password") << localhost << 0 << "" << "" << "postgres"
                                     << "…fe_sendauth: no password supplied" << SSLMode::disable;
        QTest::newRow("missing database") << localhost << 0 << "" << "<right>" << "no_such_database_here"
                                          << missingDatabase << SSLMode::disable;
        QTest::newRow("missing database, prefer") << localhost << 0 << "" << "<right>" << "no_such_database_here"
                                                  << missingDatabase << SSLMode::prefer;
        // Any other refusal reads as the server's own message.
        QTest::newRow("database not accepting connections")
            << localhost << 0 << "" << "<right>" << "template0"
            << "Query failed: database \"template0\" is not currently accepting connections" << SSLMode::disable;
        // closedPort() gives a port nothing listens on. Under require it still reads as refused,
        // not as a TLS error.
        QTest::newRow("closed port") << localhost << -1 << "" << "<right>" << "postgres" << refusedText
                                     << SSLMode::disable;
        QTest::newRow("closed port, require") << localhost << -1 << "" << "<right>" << "postgres" << refusedText
                                              << SSLMode::require;
        QTest::newRow("unknown host") << "no-such-host.invalid" << 0 << "" << "<right>" << "postgres"
                                      << "Connection failed: Hostname not found — check the server address."
                                      << SSLMode::disable;
        // A host of only whitespace and a port beyond 65535 are both rejected with the same
        // configuration text.
        QTest::newRow("blank host") << " \t" << 0 << "" << "<right>" << "postgres"
                                    << "Invalid configuration: Host and username are required." << SSLMode::disable;
        QTest::newRow("port out of range") << localhost << 70000 << "" << "<right>" << "postgres"
                                           << "Invalid configuration: Host and username are required."
                                           << SSLMode::disable;
    }
    void connectFailuresReadAsTheirCause()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, database);
        QFETCH(QString, expected);
        QFETCH(SSLMode, mode);
        // Starts from the main cluster's settings for the row's database and mode, then overrides
        // only what the row asks for. Port 0 keeps the cluster's port, -1 takes a closed one, and
        // an empty user keeps the superuser.
        ConnectionConfig config = TestServer::config(database, mode);
        config.host = host;
        if (port == -1)
            config.port = closedPort();
        else if (port != 0)
            config.port = port;
        if (!user.isEmpty())
            config.username = user;
        auto adapter = adapterFor(config);
        const QString text =
            failureText(adapter->connect(password == QLatin1String("<right>") ? TestServer::password() : password));
        // U+2026 is the "…" marker of the expected column, and mid(1) drops it. For example,
        // "…fe_sendauth: no password supplied" requires the text to end with "fe_sendauth: no
        // password supplied".
        if (expected.startsWith(QChar(0x2026))) {
            QVERIFY2(text.startsWith(QLatin1String("Connection failed: connection to server at")), qPrintable(text));
            QVERIFY2(text.endsWith(expected.mid(1)), qPrintable(text));
        } else {
            QCOMPARE(text, expected);
        }
        // A failed connect leaves the adapter unconnected. A later operation then reports the
        // plain not-connected text rather than the connect error.
        QVERIFY(!adapter->isConnected());
        QCOMPARE(failureText(adapter->listDatabases()), QStringLiteral("Not connected to a database."));
    }

    void roleAtItsConnectionLimitIsTooManyConnections()
    {
        // Each run uses a fresh role name built from the first 12 hex digits of a new UUID, so it
        // cannot clash with a role left behind by another run.
        const QString role = QStringLiteral("tarnel_limit_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        TestServer::exec(QStringLiteral("postgres"),
                         QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'limit-pw' CONNECTION LIMIT 0").arg(role));
        ConnectionConfig config = TestServer::config();
        config.username = role;
        auto adapter = adapterFor(config);
        const QString text = failureText(adapter->connect(QStringLiteral("limit-pw")));
        // The role is dropped before QCOMPARE, which returns from the test on a mismatch and would
        // otherwise leave the role on the server.
        TestServer::exec(QStringLiteral("postgres"), QStringLiteral("DROP ROLE %1").arg(role));
        QCOMPARE(text, QStringLiteral(
                           "Connection failed: Too many connections — the server has reached its connection limit."));
    }

    void serverThatNeverAnswersTimesOut()
    {
        // Accepts the TCP connection (the kernel does) but never speaks.
        LocalSocket silent(true);
        ConnectionConfig config = TestServer::config();
        // Only the port changes, so host, user and password stay valid and the silent peer is the
        // only obstacle.
        config.port = silent.port;
        auto adapter = adapterFor(config);
        QCOMPARE(failureText(adapter->connect(TestServer::password())),
                 QStringLiteral("Connection failed: Connection timed out — the server did not respond."));
    }

    void connectionIdsCountEveryValidatedAttempt()
    {
        // A missing database fails only after the server was reached and the configuration passed
        // validation, so this attempt still takes an id.
        auto failing = adapterFor(TestServer::config(QStringLiteral("no_such_database_here")));
        // 0 means no connection attempt has been made yet.
        QCOMPARE(failing->connectionId(), 0);
        failureText(failing->connect(TestServer::password()));
        const qint64 first = failing->connectionId();
        // Earlier connects in this process may already have taken ids, so only a lower bound is
        // checked.
        QVERIFY(first >= 1);

        ConnectionConfig invalid = TestServer::config();
        // Port 0 fails validation, so no attempt is counted and the id stays 0.
        invalid.port = 0;
        auto rejected = adapterFor(invalid);
        failureText(rejected->connect(TestServer::password()));
        QCOMPARE(rejected->connectionId(), 0);

        auto working = adapterFor(TestServer::config());
        TaskWait::wait(working->connect(TestServer::password()));
        // The count is shared across adapters. A fresh adapter's successful connect gets the
        // number after the failing one's, and the rejected attempt in between took none.
        QCOMPARE(working->connectionId(), first + 1);
        // A second connect on a connected adapter sends nothing.
        TaskWait::wait(working->connect(QStringLiteral("wrong, but never sent")));
        // The id is unchanged and the adapter is still connected, so the wrong password was never
        // used.
        QCOMPARE(working->connectionId(), first + 1);
        QVERIFY(working->isConnected());
    }

    void sessionSettingsAndDefaultDatabase()
    {
        // With an empty database name the session lands in "postgres", as the first column shows.
        auto adapter = adapterFor(TestServer::config(QString()));
        TaskWait::wait(adapter->connect(TestServer::password()));
        const RowList rows = TaskWait::wait(adapter->execute(QStringLiteral(
            "SELECT current_database()::text, current_setting('DateStyle'), "
            "current_setting('client_encoding'), current_setting('standard_conforming_strings'), "
            "NULL::text, '2024-03-01 12:30:00'::timestamp::text")));
        // A single row holds the settings of the new session. The NULL stays std::nullopt rather
        // than an empty string, and the timestamp comes back in its ISO text form.
        QCOMPARE(rows.size(), 1);
        const RowValues expected = {QStringLiteral("postgres"), QStringLiteral("ISO, MDY"), QStringLiteral("UTF8"),
                                    QStringLiteral("on"), std::nullopt, QStringLiteral("2024-03-01 12:30:00")};
        QCOMPARE(rows.first(), expected);
    }

    void disconnectAndOperationsWithoutConnection()
    {
        auto adapter = adapterFor(TestServer::config());
        TaskWait::wait(adapter->disconnect()); // nothing to close: no error
        TaskWait::wait(adapter->connect(TestServer::password()));
        TaskWait::wait(adapter->disconnect());
        QVERIFY(!adapter->isConnected());

        const QString notConnected = QStringLiteral("Not connected to a database.");
        // Table "t" need not exist, because every call below must fail on the missing connection
        // first.
        const QList<ColumnSchema> columns = {ColumnSchema{QStringLiteral("id"), QStringLiteral("integer"), true}};
        QCOMPARE(failureText(adapter->listDatabases()), notConnected);
        QCOMPARE(failureText(adapter->fetchSchema(QStringLiteral("postgres"))), notConnected);
        QCOMPARE(failureText(adapter->rowCount(QStringLiteral("t"), std::nullopt)), notConnected);
        // Arguments: table, no columns, limit 10, offset 0, no filter, no sort, ascending.
        QCOMPARE(failureText(adapter->fetchRows(QStringLiteral("t"), {}, 10, 0, std::nullopt, std::nullopt, true)),
                 notConnected);
        QCOMPARE(failureText(adapter->updateRow(QStringLiteral("t"), columns, {QStringLiteral("1")}, {QStringLiteral("2")})),
                 notConnected);
        QCOMPARE(failureText(adapter->createTable(QStringLiteral("t"), {})), notConnected);
        QCOMPARE(failureText(adapter->dropTable(QStringLiteral("t"))), notConnected);
        QCOMPARE(failureText(adapter->execute(QStringLiteral("SELECT 1"))), notConnected);
        QCOMPARE(failureText(adapter->insertRow(QStringLiteral("t"), columns, {QStringLiteral("1")})), notConnected);
        QCOMPARE(failureText(adapter->deleteRow(QStringLiteral("t"), columns, {QStringLiteral("1")})), notConnected);

        // Connecting again after a disconnect opens a new connection.
        TaskWait::wait(adapter->connect(TestServer::password()));
        // The reopened connection answers statements again.
        QCOMPARE(single(TaskWait::wait(adapter->execute(QStringLiteral("SELECT 'back'")))), QStringLiteral("back"));
    }

    void listsDatabasesWithoutTemplates()
    {
        // The name to look for is the one createDatabase returns.
        const QString created = TestServer::createDatabase(QStringLiteral("adapter_list"));
        auto adapter = adapterFor(TestServer::config());
        TaskWait::wait(adapter->connect(TestServer::password()));
        // Other tests create and drop databases on the same server meanwhile:
        // the list must hold every database there both before and after it
        // was taken, and nothing that was there at neither moment.
        const auto serverList = [] {
            return TestServer::query(
                QStringLiteral("postgres"),
                QStringLiteral("SELECT datname FROM pg_database WHERE NOT datistemplate ORDER BY datname"));
        };
        const QStringList before = serverList();
        const QStringList names = TaskWait::wait(adapter->listDatabases());
        const QStringList after = serverList();
        // Both the test's own database and "postgres" are listed, and neither template database
        // is.
        QVERIFY(names.contains(created));
        QVERIFY(names.contains(QStringLiteral("postgres")));
        QVERIFY(!names.contains(QStringLiteral("template0")));
        QVERIFY(!names.contains(QStringLiteral("template1")));
        QStringList sorted = names;
        // The adapter's list must already be in the byte order of each name's UTF-8 form, so "B"
        // comes before "a". Sorting a copy that way and comparing checks this.
        std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
            return a.toUtf8() < b.toUtf8();
        });
        QCOMPARE(names, sorted);
        // A database present in both snapshots existed for the whole of the adapter's read, so it
        // must be listed. Any listed name must appear in at least one snapshot.
        for (const QString &name : before)
            if (after.contains(name))
                QVERIFY2(names.contains(name), qPrintable(name));
        for (const QString &name : names)
            QVERIFY2(before.contains(name) || after.contains(name), qPrintable(name));
    }

    void statementsRunInIssueOrder()
    {
        // A database of its own, so the log's rows come only from this test.
        const QString db = TestServer::createDatabase(QStringLiteral("adapter_order"));
        TestServer::exec(db, QStringLiteral("CREATE TABLE log (id serial PRIMARY KEY, v text)"));
        auto adapter = adapterFor(TestServer::config(db));
        TaskWait::wait(adapter->connect(TestServer::password()));
        // Issued together, not awaited in between: the slow one was issued first.
        auto slow = adapter->execute(QStringLiteral("INSERT INTO log (v) SELECT 'first' FROM pg_sleep(0.3)"));
        auto fast = adapter->execute(QStringLiteral("INSERT INTO log (v) VALUES ('second')"));
        // The fast statement is awaited first, yet it cannot overtake the slow one issued before
        // it.
        TaskWait::wait(std::move(fast));
        TaskWait::wait(std::move(slow));
        // The serial id follows the order in which the inserts ran, so "first" before "second"
        // shows issue order was kept.
        QCOMPARE(TestServer::query(db, QStringLiteral("SELECT v FROM log ORDER BY id")),
                 (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    }

    // The server ends the session, idle or in the middle of a statement: the
    // statement that meets the end fails and the adapter reports itself not
    // connected; then the next statement, or connect(), opens the connection
    // again with the same settings and password (the cluster asks for one
    // over TCP), and runs.
    void lostConnectionOpensAgain_data()
    {
        QTest::addColumn<bool>("midStatement");
        QTest::addColumn<bool>("byConnect");
        QTest::newRow("idle, next statement") << false << false;
        QTest::newRow("mid-statement, next statement") << true << false;
        QTest::newRow("idle, connect()") << false << true;
    }
    void lostConnectionOpensAgain()
    {
        QFETCH(bool, midStatement);
        QFETCH(bool, byConnect);
        const QString db = TestServer::createDatabase(QStringLiteral("adapter_lost"));
        auto adapter = adapterFor(TestServer::config(db));
        // Counts calls of the connection-changed handler. The loss is one call, and a reopen the
        // adapter performs by itself is another.
        int changes = 0;
        adapter->setConnectionChangedHandler([&changes] { ++changes; });
        TaskWait::wait(adapter->connect(TestServer::password()));
        // The backend pid names the session to terminate and later shows that the reopened session
        // is a new one.
        const QString pid = single(TaskWait::wait(adapter->execute(QStringLiteral("SELECT pg_backend_pid()::text"))));

        std::optional<QCoro::Task<RowList>> sleeping;
        if (midStatement) {
            // Not awaited, so the statement is still running on the server when its session is
            // terminated.
            sleeping = adapter->execute(QStringLiteral("SELECT pg_sleep(60)::text"));
            QStringList active;
            // Polls up to 200 times, 25 ms apart (about 5 s), until the adapter's backend is seen
            // running the sleep. The pid condition keeps the poll's own query, whose text also
            // contains pg_sleep(60), from matching.
            for (int i = 0; i < 200 && active.isEmpty(); ++i) {
                active = TestServer::query(QStringLiteral("postgres"),
                                           QStringLiteral("SELECT pid FROM pg_stat_activity WHERE pid = %1 AND "
                                                          "state = 'active' AND query LIKE '%pg_sleep(60)%'")
                                               .arg(pid));
                if (active.isEmpty())
                    QThread::msleep(25);
            }
            // Exactly one matching backend means the sleep really is under way.
            QCOMPARE(active.size(), 1);
        }
        // Another session ends the adapter's session.
        TestServer::exec(QStringLiteral("postgres"), QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));

        // Mid-statement, the pending sleep must be the statement that fails. When idle, the next
        // statement is the one that meets the end.
        const QString text = sleeping ? failureText(std::move(*sleeping))
                                      : failureText(adapter->execute(QStringLiteral("SELECT 1")));
        QVERIFY2(text.contains(QLatin1String("terminating connection")) || text.contains(QLatin1String("was lost")),
                 qPrintable(text));
        // The loss leaves the adapter not connected and is reported once through the handler.
        QVERIFY(!adapter->isConnected());
        QCOMPARE(changes, 1);

        // With byConnect the owner reopens explicitly. Otherwise the execute below must reopen on
        // its own.
        if (byConnect)
            TaskWait::wait(adapter->connect(TestServer::password()));
        const RowList again = TaskWait::wait(
            adapter->execute(QStringLiteral("SELECT pg_backend_pid()::text || '|' || current_database() || '|' || "
                                            "current_user || '|' || current_setting('DateStyle')")));
        // One cell with four '|'-joined fields: pid, database, user and DateStyle.
        const QStringList fields = single(again).split(QLatin1Char('|'));
        QCOMPARE(fields.size(), 4);
        // A different pid proves a new session rather than the old one.
        QVERIFY(fields[0] != pid);
        QCOMPARE(fields[1], db);
        QCOMPARE(fields[2], TestServer::superuser());
        // DateStyle starting with ISO shows the session settings were applied again on the new
        // connection.
        QVERIFY2(fields[3].startsWith(QLatin1String("ISO")), qPrintable(fields[3]));
        QVERIFY(adapter->isConnected());
        QCOMPARE(changes, byConnect ? 1 : 2); // connect() is the owner's own call
        // Schema reads work on the reopened connection too.
        QCOMPARE(TaskWait::wait(adapter->fetchSchema(db)).databaseName, db);
        TaskWait::wait(adapter->disconnect());
        QVERIFY(!adapter->isConnected());
    }

    void droppedAdapterClosesItsConnection_data()
    {
        QTest::addColumn<bool>("statementPending");
        QTest::newRow("idle") << false;
        QTest::newRow("statement still running") << true;
    }
    void droppedAdapterClosesItsConnection()
    {
        QFETCH(bool, statementPending);
        auto adapter = adapterFor(TestServer::config());
        TaskWait::wait(adapter->connect(TestServer::password()));
        const QString pid = single(TaskWait::wait(adapter->execute(QStringLiteral("SELECT pg_backend_pid()::text"))));
        if (statementPending) {
            // Never awaited: the running operation alone keeps the adapter.
            auto busy = adapter->execute(QStringLiteral("SELECT pg_sleep(0.5)::text"));
        }
        // The test held the only shared_ptr, so reset() drops the adapter; its server session must
        // end afterwards.
        adapter.reset();
        QStringList left;
        // Checks up to 400 times, 25 ms apart (about 10 s). QTest::qWait processes events while it
        // waits, unlike a plain sleep.
        for (int i = 0; i < 400; ++i) {
            left = TestServer::query(QStringLiteral("postgres"),
                                     QStringLiteral("SELECT pid FROM pg_stat_activity WHERE pid = %1").arg(pid));
            if (left.isEmpty())
                break;
            QTest::qWait(25);
        }
        // The backend is gone from pg_stat_activity within the wait.
        QVERIFY(left.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPostgreSQLAdapter)
#include "tst_postgresqladapter.moc"
