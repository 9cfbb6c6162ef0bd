// The texts that libpq's failures become.
#include "database/PostgresError.h"
#include "database/ServerErrorText.h"

#include <QTest>

namespace {

// Builds a failure as the server reports it. clientText is always filled in, yet no expected text
// below contains it, which shows the server fields take precedence once a sqlstate is set.
PgFailure serverFailure(const QString &sqlstate, std::optional<QString> message = QStringLiteral("server says no"),
                        std::optional<QString> detail = std::nullopt)
{
    PgFailure failure;
    failure.sqlstate = sqlstate;
    failure.message = std::move(message);
    failure.detail = std::move(detail);
    failure.clientText = QStringLiteral("ERROR:  server says no\n");
    return failure;
}

// Carries only client text; the other fields stay as PgFailure default-constructs them, so mapping
// must work from the text alone.
PgFailure clientFailure(const QString &text)
{
    PgFailure failure;
    failure.clientText = text;
    return failure;
}

// Expected category sentences from connectionErrorMessage, shared by several tests below.
const QString refused = QStringLiteral(
    "Connection refused — check the host, port, and that PostgreSQL is configured to accept remote connections.");
const QString timedOut = QStringLiteral("Connection timed out — the server did not respond.");
const QString hostNotFound = QStringLiteral("Hostname not found — check the server address.");
const QString unreachable = QStringLiteral("Host unreachable — check the server address and your network.");
const QString tls = QStringLiteral("SSL/TLS error — try changing the SSL mode in the connection settings.");
const QString couldNotConnect = QStringLiteral("Could not connect to the server.");

} // namespace

class TestServerErrorText : public QObject {
    Q_OBJECT

private slots:
    // Both authentication states give one fixed sentence, and the missing-database and
    // connection-limit states get their own connection texts. Any other state, "starting up"
    // included, falls back to "Query failed: " plus the server message, or a generic sentence when
    // there is none. The lowercase row shows the code is matched exactly, not case-insensitively.
    void serverErrorsBySqlstate_data()
    {
        QTest::addColumn<QString>("sqlstate");
        QTest::addColumn<bool>("hasMessage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("invalid password") << "28P01" << true << "Authentication failed. Check your username and password.";
        QTest::newRow("invalid authorisation") << "28000" << true << "Authentication failed. Check your username and password.";
        QTest::newRow("no such database") << "3D000" << true << "Connection failed: Database does not exist.";
        QTest::newRow("too many connections")
            << "53300" << true << "Connection failed: Too many connections — the server has reached its connection limit.";
        QTest::newRow("starting up") << "57P03" << true << "Query failed: server says no";
        QTest::newRow("other, no message") << "XX000" << false << "Query failed: The server returned an error.";
        QTest::newRow("case matters") << "28p01" << true << "Query failed: server says no";
    }
    void serverErrorsBySqlstate()
    {
        QFETCH(QString, sqlstate);
        QFETCH(bool, hasMessage);
        QFETCH(QString, expected);
        const PgFailure failure =
            serverFailure(sqlstate, hasMessage ? std::optional<QString>(QStringLiteral("server says no")) : std::nullopt);
        // The same failure goes through both entry points; once server fields are present, the two
        // must agree word for word.
        QCOMPARE(ServerErrorText::mapServerError(failure).description(), expected);
        QCOMPARE(ServerErrorText::connectFailure(failure).description(), expected);
    }

    // Only client text is present here, so connectFailure sorts by keywords. A timeout wins over
    // SSL when both appear, a quoted host name is not searched, text with no keyword is trimmed
    // and kept, and whitespace alone becomes couldNotConnect. Example: "SSL handshake timed out"
    // holds both words and yields timedOut.
    void connectFailuresWithoutServerFields_data()
    {
        QTest::addColumn<QString>("clientText");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused") << "connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n"
                                    "\tIs the server running on that host and accepting TCP/IP connections?\n"
                                 << refused;
        QTest::newRow("libpq timeout") << "connection to server at \"10.1.2.3\", port 5432 failed: timeout expired\n"
                                       << timedOut;
        QTest::newRow("own timeout") << "Connection timed out after 10 seconds." << timedOut;
        QTest::newRow("host not found")
            << "could not translate host name \"db.invalid\" to address: Name or service not known\n" << hostNotFound;
        QTest::newRow("no name server")
            << "could not translate host name \"db\" to address: Temporary failure in name resolution\n" << hostNotFound;
        QTest::newRow("no route") << "connection to server at \"10.0.0.9\", port 5432 failed: No route to host\n"
                                  << unreachable;
        QTest::newRow("network unreachable")
            << "connection to server at \"fd00::1\", port 5432 failed: Network is unreachable\n" << unreachable;
        QTest::newRow("tls required") << "connection to server at \"127.0.0.1\", port 5433 failed: server does not "
                                         "support SSL, but SSL was required\n"
                                      << tls;
        QTest::newRow("certificate") << "SSL error: certificate verify failed" << tls;
        QTest::newRow("time-out wins over ssl") << "SSL handshake timed out" << timedOut;
        // The quoted name holds "tls" and "unreachable", yet the result is the line as given,
        // minus its newline.
        QTest::newRow("names are not keywords")
            << "connection to server at \"tls-unreachable.example\" (10.0.0.1), port 5432 failed: FATAL:  bad\n"
            << "connection to server at \"tls-unreachable.example\" (10.0.0.1), port 5432 failed: FATAL:  bad";
        QTest::newRow("no keyword") << "  fe_sendauth: no password supplied\n" << "fe_sendauth: no password supplied";
        QTest::newRow("empty") << "\n" << couldNotConnect;
    }
    void connectFailuresWithoutServerFields()
    {
        QFETCH(QString, clientText);
        QFETCH(QString, expected);
        const DatabaseError error = ServerErrorText::connectFailure(clientFailure(clientText));
        // Compares whole errors, so the kind must be connectionFailed as well as the text
        // matching.
        QCOMPARE(error, DatabaseError::connectionFailed(expected));
    }

    // Keywords are searched in the first five descriptions only. With "connection refused" fifth
    // it is found; moved to sixth it is not, and the first entry is returned as it is. In the last
    // call the unreachable text wins although a TLS word comes first, so category order, not list
    // order, decides.
    void keywordsSearchFiveDescriptionsAtMost()
    {
        const QStringList five = {QStringLiteral("outer"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                  QStringLiteral("connection refused")};
        QCOMPARE(ServerErrorText::connectionErrorMessage(five), refused);
        const QStringList six = five.mid(0, 4) + QStringList{QStringLiteral("d"), QStringLiteral("connection refused")};
        QCOMPARE(ServerErrorText::connectionErrorMessage(six), QStringLiteral("outer"));
        QCOMPARE(ServerErrorText::connectionErrorMessage({QStringLiteral("TLS alert"), QStringLiteral("host is down")}),
                 unreachable);
    }

    // Only the first parenthesised "Name.Name error N." suffix is removed, along with the space
    // before it; a name without a dot is left alone. Spaces and tabs are trimmed, and the generic
    // "couldn't be completed" sentence becomes couldNotConnect. Example: "a (X.Y error 1.) b (X.Y
    // error 2.)" gives "a b (X.Y error 2.)".
    void cleanErrorMessage_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");
        QTest::newRow("suffix") << "Socket closed (NIOCore.IOError error 1.)" << "Socket closed";
        QTest::newRow("only the first suffix")
            << "a (X.Y error 1.) b (X.Y error 2.)" << "a b (X.Y error 2.)";
        QTest::newRow("spaces and tabs") << " \tplain text\t " << "plain text";
        QTest::newRow("generic") << "The operation couldn’t be completed. (Foo.Bar error 7.)" << couldNotConnect;
        QTest::newRow("not a suffix") << "oops (module error 1.)" << "oops (module error 1.)";
    }
    void cleanErrorMessage()
    {
        QFETCH(QString, description);
        QFETCH(QString, expected);
        QCOMPARE(ServerErrorText::cleanErrorMessage(description), expected);
    }

    // Inserts and deletes word a foreign key violation differently: on insert the referenced row
    // is missing, on delete a row still refers to this one, and the delete text gets the advice. A
    // detail replaces the default sentence in both; an empty detail counts as present, so nothing
    // follows the dash. The unique violation is special only on insert.
    void insertAndDeleteFailures_data()
    {
        QTest::addColumn<QString>("sqlstate");
        QTest::addColumn<std::optional<QString>>("detail");
        QTest::addColumn<QString>("insertText");
        QTest::addColumn<QString>("deleteText");
        // Starts with two newlines so the advice stands as its own paragraph after the reason.
        const QString advice = QStringLiteral(
            "\n\nRemove or reassign the referencing rows first, or enable cascade deletes on the constraint.");
        const std::optional<QString> none;
        QTest::newRow("foreign key with detail")
            << "23503" << std::optional<QString>(QStringLiteral("Key (a)=(1) is bad."))
            << "Query failed: Foreign key violation — Key (a)=(1) is bad."
            << "Query failed: Foreign key violation — Key (a)=(1) is bad." + advice;
        QTest::newRow("foreign key without detail")
            << "23503" << none << "Query failed: Foreign key violation — A related row does not exist in the referenced table."
            << "Query failed: Foreign key violation — A related row exists in another table." + advice;
        QTest::newRow("foreign key, empty detail")
            << "23503" << std::optional<QString>(QString()) << "Query failed: Foreign key violation — "
            << "Query failed: Foreign key violation — " + advice;
        QTest::newRow("unique with detail")
            << "23505" << std::optional<QString>(QStringLiteral("Key (id)=(1) already exists."))
            << "Query failed: Unique constraint violation — Key (id)=(1) already exists." << "Query failed: server says no";
        QTest::newRow("unique without detail")
            << "23505" << none << "Query failed: Unique constraint violation — A row with this key already exists."
            << "Query failed: server says no";
        QTest::newRow("check") << "23514" << none << "Query failed: server says no" << "Query failed: server says no";
        QTest::newRow("authorisation") << "28000" << none << "Authentication failed. Check your username and password."
                                       << "Authentication failed. Check your username and password.";
    }
    void insertAndDeleteFailures()
    {
        QFETCH(QString, sqlstate);
        QFETCH(std::optional<QString>, detail);
        QFETCH(QString, insertText);
        QFETCH(QString, deleteText);
        const PgFailure failure = serverFailure(sqlstate, QStringLiteral("server says no"), detail);
        QCOMPARE(ServerErrorText::insertFailure(failure).description(), insertText);
        QCOMPARE(ServerErrorText::deleteFailure(failure).description(), deleteText);
    }

    // libpq's own texts, as every path shows them: a lost connection in the
    // app's words, anything else on one line.
    void clientFailureText_data()
    {
        QTest::addColumn<QString>("clientText");
        QTest::addColumn<QString>("text");
        // The three libpq phrasings of a dropped connection, trailing hint lines included, all
        // become this one sentence. A text already in the app's own words is kept whole, and other
        // text has its line breaks and tabs folded into single spaces.
        const QString lost = QStringLiteral("The connection to the server was lost.");
        QTest::newRow("closed, with hints and invalid socket")
            << "server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally\n"
               "\tbefore or while processing the request.\ninvalid socket\n"
            << lost;
        QTest::newRow("no connection") << "no connection to the server\n" << lost;
        QTest::newRow("receive failed") << "could not receive data from server: Connection reset by peer\n" << lost;
        QTest::newRow("reconnect failed stays whole")
            << "The connection to the server was lost, and reconnecting failed: Connection refused — check the host."
            << "The connection to the server was lost, and reconnecting failed: Connection refused — check the host.";
        QTest::newRow("other text on one line") << "out of memory\n\twhile reading\n" << "out of memory while reading";
    }

    void clientFailureText()
    {
        QFETCH(QString, clientText);
        QFETCH(QString, text);
        QCOMPARE(ServerErrorText::clientFailureText(clientFailure(clientText)), text);
        // PostgresError built from the same failure reports it as a connection failure with that
        // text.
        QCOMPARE(PostgresError(clientFailure(clientText)).description(), QStringLiteral("Connection failed: ") + text);
    }

    void lostConnectionDuringInsert()
    {
        // A lost connection during an insert is reported as connectionFailed rather than
        // queryFailed.
        const PgFailure failure = clientFailure(QStringLiteral("server closed the connection unexpectedly\n"));
        QCOMPARE(ServerErrorText::insertFailure(failure),
                 DatabaseError::connectionFailed(QStringLiteral("The connection to the server was lost.")));
    }
};

QTEST_GUILESS_MAIN(TestServerErrorText)
#include "tst_servererrortext.moc"
