/*
 * Trims blank characters from both ends of a string with one shared scan, given a test for which
 * characters count as blank: spaces and tabs only, or tabs and every Unicode space separator. The
 * blank checks only ask whether trimming leaves nothing.
 */
#include "database/BlankText.h"

namespace BlankText {

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isSpaceSeparatorOrTab(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

template <typename IsBlankCharacter>
QString trimmedOf(const QString &text, IsBlankCharacter isBlankCharacter)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlankCharacter(text.at(start)))
        ++start;
    // This loop stops at start, so an all-blank string ends with start equal to end and gives an
    // empty result without being scanned twice.
    while (end > start && isBlankCharacter(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString trimmed(const QString &text)
{
    return trimmedOf(text, isSpaceOrTab);
}

bool isBlank(const QString &text)
{
    return trimmed(text).isEmpty();
}

QString trimmedOfSpaceSeparators(const QString &text)
{
    return trimmedOf(text, isSpaceSeparatorOrTab);
}

bool isBlankOfSpaceSeparators(const QString &text)
{
    return trimmedOfSpaceSeparators(text).isEmpty();
}

} // namespace BlankText
