/*
 * Turns libpq failures into the user's messages. mapServerError sorts failures by SQLSTATE, and
 * failures without one fall to clientFailureText. clientFailureText puts libpq's multi-line text
 * on one line and recognises dropped connections. connectFailure sends network and TLS failures
 * through connectionErrorMessage, which matches keyword rows and falls back to cleanErrorMessage.
 * insertFailure and deleteFailure handle constraint violations and pass everything else to
 * mapServerError.
 */
#include "database/ServerErrorText.h"

#include "database/BlankText.h"

#include <QRegularExpression>

namespace ServerErrorText {

namespace {

const QString couldNotConnect = QStringLiteral("Could not connect to the server.");

struct KeywordRow {
    QStringList keywords;
    QString message;
};

// First row with a keyword anywhere in the lower-cased text wins. Besides
// the platform-neutral words, libpq's own phrases for the same failures are
// listed ("timeout expired", "could not translate host name").
const QList<KeywordRow> &keywordRows()
{
    // Row order decides overlaps: a text holding both "connection refused" and "ssl" gets the
    // refused message, because that row comes first.
    static const QList<KeywordRow> rows = {
        {{QStringLiteral("connection refused")},
         QStringLiteral("Connection refused — check the host, port, and that PostgreSQL is configured to accept "
                        "remote connections.")},
        {{QStringLiteral("timed out"), QStringLiteral("time out"), QStringLiteral("timeout expired")},
         QStringLiteral("Connection timed out — the server did not respond.")},
        {{QStringLiteral("nodename nor servname"), QStringLiteral("name or service not known"),
          QStringLiteral("could not translate host name")},
         QStringLiteral("Hostname not found — check the server address.")},
        {{QStringLiteral("host is down"), QStringLiteral("no route to host"), QStringLiteral("unreachable")},
         QStringLiteral("Host unreachable — check the server address and your network.")},
        {{QStringLiteral("ssl"), QStringLiteral("tls"), QStringLiteral("certificate")},
         QStringLiteral("SSL/TLS error — try changing the SSL mode in the connection settings.")},
    };
    return rows;
}

// libpq's text on one line: it ends lines, indents its hints with tabs and
// appends the messages of later steps on lines of their own.
QString description(const PgFailure &failure)
{
    // Splitting on '\n' and trimming each piece drops blank lines and hint tabs, so
    // "first\n\tHINT: x\n" becomes "first HINT: x".
    QStringList lines;
    for (const QString &line : failure.clientText.split(QLatin1Char('\n'))) {
        const QString text = BlankText::trimmed(line);
        if (!text.isEmpty())
            lines.append(text);
    }
    return lines.join(QLatin1Char(' '));
}

// libpq's words for a connection that the server or the network ended.
bool isLostConnection(const QString &text)
{
    static const QStringList phrases = {
        QStringLiteral("server closed the connection unexpectedly"),
        QStringLiteral("no connection to the server"),
        QStringLiteral("invalid socket"),
        QStringLiteral("could not receive data from server"),
        QStringLiteral("could not send data to server"),
        QStringLiteral("ssl syscall error"),
        QStringLiteral("ssl connection has been closed unexpectedly"),
    };
    // Lower-casing makes the match case-insensitive; the phrases are already lower-case.
    const QString lower = text.toLower();
    for (const QString &phrase : phrases) {
        if (lower.contains(phrase))
            return true;
    }
    return false;
}

} // namespace

DatabaseError mapServerError(const PgFailure &failure)
{
    // An SQLSTATE means the server itself reported the failure; without one the failure happened
    // on the client or network side.
    if (failure.sqlstate) {
        const QString &code = *failure.sqlstate;
        if (code == QLatin1String("28P01") || code == QLatin1String("28000"))
            return DatabaseError::authenticationFailed();
        if (code == QLatin1String("3D000"))
            return DatabaseError::connectionFailed(QStringLiteral("Database does not exist."));
        if (code == QLatin1String("53300"))
            return DatabaseError::connectionFailed(
                QStringLiteral("Too many connections — the server has reached its connection limit."));
        if (failure.message)
            return DatabaseError::queryFailed(*failure.message);
        return DatabaseError::queryFailed(QStringLiteral("The server returned an error."));
    }
    return DatabaseError::connectionFailed(clientFailureText(failure));
}

QString clientFailureText(const PgFailure &failure)
{
    const QString text = description(failure);
    // chopped(1) drops the final '.', so a text that already begins with "The connection to the
    // server was lost" is kept and cleaned, with whatever follows it, instead of being cut down to
    // the bare sentence.
    if (!text.startsWith(lostConnectionText().chopped(1)) && isLostConnection(text))
        return lostConnectionText();
    return cleanErrorMessage(text);
}

QString lostConnectionText()
{
    return QStringLiteral("The connection to the server was lost.");
}

DatabaseError connectFailure(const PgFailure &failure)
{
    if (failure.sqlstate)
        return mapServerError(failure);
    return DatabaseError::connectionFailed(connectionErrorMessage({description(failure)}));
}

QString connectionErrorMessage(const QStringList &descriptions)
{
    // Quoted parts are names (hosts, users, databases), never the failure's
    // words: a host called "tls-db" must not read as a TLS error.
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\""));
    // Only the first five descriptions count, and lower-casing matches the lower-case keywords;
    // removing quoted parts afterwards strips names such as "tls-db".
    QString joined = descriptions.mid(0, 5).join(QLatin1Char(' ')).toLower();
    joined.remove(quoted);
    for (const KeywordRow &row : keywordRows()) {
        for (const QString &keyword : row.keywords) {
            if (joined.contains(keyword))
                return row.message;
        }
    }
    const QString cleaned = cleanErrorMessage(descriptions.value(0));
    // With no keyword match, the first description is shown cleaned; an empty list gives an empty
    // value(0), and so the generic couldNotConnect text.
    return cleaned.isEmpty() ? couldNotConnect : cleaned;
}

QString cleanErrorMessage(const QString &description)
{
    // Matches the first such suffix anywhere in the text, with its leading spaces: "Connection
    // refused (Ab.Cd error 61.)" becomes "Connection refused".
    static const QRegularExpression suffix(
        QStringLiteral("\\s*\\([A-Za-z][A-Za-z0-9]*\\.[A-Za-z][A-Za-z0-9]* error \\d+\\.\\)"));
    QString text = description;
    const QRegularExpressionMatch match = suffix.match(text);
    if (match.hasMatch())
        text.remove(match.capturedStart(), match.capturedLength());
    text = BlankText::trimmed(text);
    // Stopping at "couldn" matches both straight and curly apostrophes in "couldn't".
    if (text.toLower().contains(QLatin1String("the operation couldn")))
        return couldNotConnect;
    return text;
}

DatabaseError insertFailure(const PgFailure &failure)
{
    // Comparing the optional SQLSTATE is false when there is none, so such failures fall through
    // to mapServerError and its client-text path.
    if (failure.sqlstate == QLatin1String("23503"))
        return DatabaseError::queryFailed(
            QStringLiteral("Foreign key violation — ")
            + failure.detail.value_or(QStringLiteral("A related row does not exist in the referenced table.")));
    if (failure.sqlstate == QLatin1String("23505"))
        return DatabaseError::queryFailed(QStringLiteral("Unique constraint violation — ")
                                          + failure.detail.value_or(QStringLiteral("A row with this key already exists.")));
    return mapServerError(failure);
}

DatabaseError deleteFailure(const PgFailure &failure)
{
    if (failure.sqlstate == QLatin1String("23503"))
        return DatabaseError::queryFailed(
            QStringLiteral("Foreign key violation — ")
            + failure.detail.value_or(QStringLiteral("A related row exists in another table."))
            + QStringLiteral("\n\nRemove or reassign the referencing rows first, or enable cascade deletes on the "
                             "constraint."));
    return mapServerError(failure);
}

} // namespace ServerErrorText
