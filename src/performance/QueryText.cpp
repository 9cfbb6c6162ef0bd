/*
 * Trims statement text for table cells and copies it to the clipboard. cellText starts at the
 * first non-blank line that firstTextLine finds, then takes lines one by one up to the line and
 * length limits, marking each cut with an ellipsis.
 */
#include "performance/QueryText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>

namespace QueryText {

namespace {
bool isBlankLine(QStringView line)
{
    return std::all_of(line.begin(), line.end(),
                       [](QChar c) { return c.isSpace(); });
}

// Where the first line that holds more than blanks starts; the last line
// when none does.
qsizetype firstTextLine(const QString &query)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = query.indexOf(QLatin1Char('\n'), start);
        if (end < 0 || !isBlankLine(QStringView(query).sliced(start, end - start)))
            return start;
        start = end + 1;
    }
}
} // namespace

QString cellText(const QString &query, int maxLines, int maxLineLength)
{
    static const QChar ellipsis(0x2026);
    QStringList lines;
    bool cut = false;
    qsizetype start = firstTextLine(query);
    // The test is <= so that a text ending in a newline still yields a last, empty line, and an
    // empty query yields one empty line.
    while (start <= query.size()) {
        if (lines.size() == maxLines) {
            cut = true;
            break;
        }
        qsizetype end = query.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = query.size();
        // Copies at most one character past the limit, which is enough to tell a long line from
        // one that fits: with the default 300, a 5000-character line copies 301 characters and
        // becomes 300 plus the ellipsis.
        QString line = query.mid(start, qMin(end - start, qsizetype(maxLineLength) + 1));
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line.replace(QLatin1Char('\t'), QLatin1Char(' '));
        if (line.size() > maxLineLength) {
            line = line.left(maxLineLength) + ellipsis;
        }
        lines.append(line);
        start = end + 1;
    }
    QString text = lines.join(QLatin1Char('\n'));
    if (cut && start < query.size() && !text.endsWith(ellipsis))
        text += ellipsis;
    return text;
}

void copyToClipboard(const QString &query)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(query);
}

} // namespace QueryText
