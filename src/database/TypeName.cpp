/*
 * Decides whether a text is a bare PostgreSQL column type, in two stages. tokens splits it into
 * lower-cased words, runs of ASCII digits and single punctuation marks, and gives up on any other
 * character. Parser then walks those tokens with one cursor, m_next: base reads a type name of one
 * or several words with its optional modifiers, and typeName adds array brackets and succeeds only
 * when every token was used. Anything left over, such as "integer not null", leaves tokens behind
 * and makes isPlain false.
 */
#include "database/TypeName.h"

#include <QStringList>
#include <optional>

namespace TypeName {

namespace {

// The words, numbers and punctuation of a type text, words in lower case.
// Anything else (quotes, dots, operators) makes the text no plain type.
std::optional<QStringList> tokens(const QString &text)
{
    QStringList result;
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size) {
        const QChar c = text.at(i);
        // Only spaces and tabs separate tokens; a newline or any other character reaches the last
        // branch and rejects the text.
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            ++i;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = i;
            while (i < size && (text.at(i).isLetterOrNumber() || text.at(i) == QLatin1Char('_')))
                ++i;
            // Lower-cased so that the keyword comparisons in Parser match "VARCHAR" and "varchar"
            // alike.
            result.append(text.mid(start, i - start).toLower());
        } else if (c.isDigit() && c.unicode() < 128) {
            const qsizetype start = i;
            while (i < size && text.at(i).isDigit() && text.at(i).unicode() < 128)
                ++i;
            result.append(text.mid(start, i - start));
        } else if (QStringLiteral("()[],").contains(c)) {
            result.append(QString(c));
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return result;
}

class Parser {
public:
    explicit Parser(QStringList tokens) : m_tokens(std::move(tokens)) {}

    // Example: "numeric(10, 2)[]" gives 8 tokens: base takes numeric and ( 10 , 2 ), the loop
    // takes [ ], and the cursor ends at 8.
    bool typeName()
    {
        if (!base())
            return false;
        while (take(QStringLiteral("["))) {
            // The size inside the brackets is optional, so "int[]" and "int[3]" both pass.
            takeNumber();
            if (!take(QStringLiteral("]")))
                return false;
        }
        // A cursor pushed past the end by fail never equals the size, so this is false as well.
        return m_next == m_tokens.size();
    }

private:
    bool base()
    {
        // "double" must be followed by "precision"; on its own it fails rather than being read as
        // a one-word name.
        if (take(QStringLiteral("double")))
            return take(QStringLiteral("precision"));
        if (take(QStringLiteral("national"))) {
            if (!take(QStringLiteral("character")) && !take(QStringLiteral("char")))
                return false;
            take(QStringLiteral("varying"));
            return modifiers();
        }
        // Example: "character varying(20)" takes character, varying, then the modifiers.
        if (take(QStringLiteral("character")) || take(QStringLiteral("char")) || take(QStringLiteral("bit"))) {
            take(QStringLiteral("varying"));
            return modifiers();
        }
        // Modifiers come before the zone clause, as in "timestamp(3) with time zone"; "with" or
        // "without" must be followed by exactly "time zone".
        if (take(QStringLiteral("timestamp")) || take(QStringLiteral("time"))) {
            if (!modifiers())
                return false;
            if (take(QStringLiteral("with")) || take(QStringLiteral("without")))
                return take(QStringLiteral("time")) && take(QStringLiteral("zone"));
            return true;
        }
        // Fields come before the modifiers, so "interval day to second(3)" passes.
        if (take(QStringLiteral("interval"))) {
            intervalFields();
            return modifiers();
        }
        // Any other token that starts like a word counts as a one-word type name; a number or
        // punctuation first fails.
        if (m_next >= m_tokens.size() || !isWord(m_tokens.at(m_next)))
            return false;
        ++m_next;
        return modifiers();
    }

    // After "to", a field that cannot end the range calls fail, which guarantees typeName returns
    // false; without "to", the single field is enough.
    void intervalFields()
    {
        if (take(QStringLiteral("year"))) {
            if (take(QStringLiteral("to")))
                take(QStringLiteral("month")) || fail();
        } else if (take(QStringLiteral("day"))) {
            if (take(QStringLiteral("to")))
                take(QStringLiteral("hour")) || take(QStringLiteral("minute")) || take(QStringLiteral("second")) || fail();
        } else if (take(QStringLiteral("hour"))) {
            if (take(QStringLiteral("to")))
                take(QStringLiteral("minute")) || take(QStringLiteral("second")) || fail();
        } else if (take(QStringLiteral("minute"))) {
            if (take(QStringLiteral("to")))
                take(QStringLiteral("second")) || fail();
        } else {
            // Month and second can stand alone but cannot start a range here.
            take(QStringLiteral("month")) || take(QStringLiteral("second"));
        }
    }

    // Optional: "(" numbers separated by commas ")".
    bool modifiers()
    {
        if (!take(QStringLiteral("(")))
            return true;
        // At least one number is required, so "()" and "(10,)" fail.
        do {
            if (!takeNumber())
                return false;
        } while (take(QStringLiteral(",")));
        return take(QStringLiteral(")"));
    }

    bool take(const QString &token)
    {
        if (m_next < m_tokens.size() && m_tokens.at(m_next) == token) {
            ++m_next;
            return true;
        }
        return false;
    }

    bool takeNumber()
    {
        // Tokens are never empty, and only the digit branch of tokens makes one that starts with a
        // digit.
        if (m_next < m_tokens.size() && m_tokens.at(m_next).front().isDigit()) {
            ++m_next;
            return true;
        }
        return false;
    }

    // Leaves a token behind that no rule accepts, so the text fails.
    bool fail()
    {
        // size() + 1 is past every bound check in take and takeNumber and never equals size(), so
        // typeName's final check fails.
        m_next = m_tokens.size() + 1;
        return false;
    }

    static bool isWord(const QString &token) { return token.front().isLetter() || token.front() == QLatin1Char('_'); }

    QStringList m_tokens;
    qsizetype m_next = 0;
};

} // namespace

bool isPlain(const QString &text)
{
    const std::optional<QStringList> parts = tokens(text);
    // An empty text, or one of only spaces and tabs, is no type.
    if (!parts || parts->isEmpty())
        return false;
    return Parser(*parts).typeName();
}

} // namespace TypeName
