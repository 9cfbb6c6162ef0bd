#include "browser/ColumnLayout.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <limits>

namespace ColumnLayout {

namespace {

// Characters at which the width reaches the grid's maximum; longer texts
// cannot make a column any wider on screen.
constexpr int characterCap = int((maximumWidth - 20.0) / 7.2) + 1;

int widthFor(int characters)
{
    return int(std::lround(characters * 7.2 + 20.0));
}

bool isSimple(QChar c)
{
    // Printable ASCII never combines with its neighbours.
    return c.unicode() >= 0x20 && c.unicode() < 0x7f;
}

} // namespace

QString headerLabel(const ColumnSchema &column)
{
    QStringList tags;
    if (column.isPrimaryKey)
        tags.append(QStringLiteral("PK"));
    if (column.foreignKey)
        tags.append(QStringLiteral("FK"));
    if (tags.isEmpty())
        return column.name;
    return column.name + QStringLiteral("  [") + tags.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString readOnlyNote(const ColumnSchema &column)
{
    return column.isGenerated() ? QStringLiteral("Generated column \u2014 read only") : QString();
}

int characterCount(const QString &text, int limit)
{
    const qsizetype prefix = std::min<qsizetype>(text.size(), qsizetype(limit) + 1);
    if (std::all_of(text.constBegin(), text.constBegin() + prefix, isSimple))
        return int(std::min<qsizetype>(text.size(), limit));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (count < limit && finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QMap<int, int> idealWidths(const QList<ColumnSchema> &columns, const RowPage &rows)
{
    const int columnCount = std::min(int(columns.size()), rows.columnCount());
    QList<int> longest(columns.size(), 0);
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        for (int i = 0; i < columnCount; ++i) {
            int &m = longest[i];
            if (m >= characterCap)
                continue;
            if (rows.isNull(r, i)) {
                m = std::max(m, 4);
                continue;
            }
            // Never fewer UTF-8 bytes than characters: a cell no longer in
            // bytes than the longest so far cannot be longer in characters.
            const QByteArrayView bytes = rows.bytes(r, i);
            if (bytes.size() <= m)
                continue;
            const qsizetype prefix = std::min<qsizetype>(bytes.size(), characterCap + 1);
            if (std::all_of(bytes.begin(), bytes.begin() + prefix, [](char c) { return isSimple(QLatin1Char(c)); })) {
                m = std::max(m, int(std::min<qsizetype>(bytes.size(), characterCap)));
                continue;
            }
            // A character may be a base with many marks; a generous prefix
            // still bounds the work.
            m = std::max(m, characterCount(rows.textPrefix(r, i, 16 * characterCap), characterCap));
        }
    }
    QMap<int, int> widths;
    for (int i = 0; i < columns.size(); ++i) {
        const int header = characterCount(headerLabel(columns.at(i)), std::numeric_limits<int>::max());
        widths.insert(i, widthFor(rows.isEmpty() ? header : std::max(longest.at(i), header)));
    }
    return widths;
}

int clampedWidth(int idealWidth)
{
    return std::clamp(idealWidth, minimumWidth, maximumWidth);
}

} // namespace ColumnLayout
