/*
 * Quotes identifiers and text values for SQL, and checks text before it is sent. quoteIdentifier
 * and quoteLiteral both go through quoted, which first scans the text to count the characters it
 * must double and to refuse a NUL or an unpaired surrogate, then writes the result into a string
 * of exactly its final size. requireSendableValue and requireSendable make the same two checks
 * without quoting. Every refusal goes through refuse, which throws and never returns, so a caller
 * gets either fully quoted text or an exception.
 */
#include "database/SqlText.h"

#include "database/DatabaseError.h"
#include "database/ServerText.h"

namespace SqlText {

namespace {

enum class Subject { name, value, statement };

// The subject picks the wording; a NUL gets its own reason, and any other call is reported as a
// lone surrogate.
[[noreturn]] void refuse(Subject subject, bool nul)
{
    const QString what = subject == Subject::name    ? QStringLiteral("A name")
                         : subject == Subject::value ? QStringLiteral("A value")
                                                     : QStringLiteral("The statement");
    if (nul) {
        const QString why = subject == Subject::name    ? QStringLiteral("which PostgreSQL names cannot hold.")
                            : subject == Subject::value ? QStringLiteral("which PostgreSQL text cannot hold.")
                                                        : QStringLiteral("which PostgreSQL cannot accept. Nothing was sent.");
        throw DatabaseError::queryFailed(what + QStringLiteral(" contains a NUL character, ") + why);
    }
    throw DatabaseError::queryFailed(
        what + QStringLiteral(" contains an incomplete UTF-16 surrogate pair, which has no UTF-8 form. Nothing was sent."));
}

// Doubles every `quote` (and, with `escapeBackslash`, every backslash) in
// one pass into a buffer of the final size, refusing what cannot be sent.
QString quoted(const QString &text, char16_t quote, Subject subject)
{
    const qsizetype size = text.size();
    const char16_t *source = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype quotes = 0;
    qsizetype backslashes = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = source[i];
        if (c == quote)
            ++quotes;
        else if (c == u'\\')
            ++backslashes;
        else if (c == 0)
            refuse(subject, true);
        else if (c >= 0xD800 && c <= 0xDFFF) {
            // A high surrogate followed by a low one is a valid pair, and the low half is skipped
            // so it is not checked again; a low surrogate first, or a high one at the end, is
            // refused.
            if (c <= 0xDBFF && i + 1 < size && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF)
                ++i;
            else
                refuse(subject, false);
        }
    }
    // Only values get backslashes doubled, and only when they hold one. Example: the value a'b\c
    // (5 characters) has one quote and one backslash, so extra is 1 + 1 + 1 for the E, and the
    // result E'a''b\\c' is 5 + 3 + 2 = 10 characters long.
    const bool escapeBackslash = subject == Subject::value && backslashes > 0;
    const qsizetype extra = quotes + (escapeBackslash ? backslashes + 1 : 0);
    // The prefix, both quotes and each character once or twice fill every one of these positions.
    QString result(size + extra + 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    if (escapeBackslash)
        *out++ = u'E';
    *out++ = quote;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = source[i];
        *out++ = c;
        if (c == quote || (escapeBackslash && c == u'\\'))
            *out++ = c;
    }
    *out++ = quote;
    return result;
}

} // namespace

QString quoteIdentifier(const QString &name)
{
    return quoted(name, u'"', Subject::name);
}

QString quoteLiteral(const QString &value)
{
    return quoted(value, u'\'', Subject::value);
}

void requireSendableValue(const QString &value)
{
    // The same refusals as quoted, for a value sent apart from the statement text.
    if (value.contains(QChar(0)))
        refuse(Subject::value, true);
    if (ServerText::hasLoneSurrogate(value))
        refuse(Subject::value, false);
}

void requireSendable(const QString &statement)
{
    if (statement.contains(QChar(0)))
        refuse(Subject::statement, true);
    if (ServerText::hasLoneSurrogate(statement))
        refuse(Subject::statement, false);
}

} // namespace SqlText
