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

QMap<int, int> idealWidths(const QList<ColumnSchema> &columns, const RowList &rows)
{
    const int columnCount = int(columns.size());
    QList<int> longest(columnCount, 0);
    for (const RowValues &row : rows) {
        const int cells = std::min(columnCount, int(row.size()));
        for (int i = 0; i < cells; ++i) {
            int &m = longest[i];
            if (m >= characterCap)
                continue;
            const CellValue &cell = row.at(i);
            if (!cell) {
                m = std::max(m, 4);
            } else if (cell->size() > m) { // never fewer characters than UTF-16 units
                m = std::max(m, characterCount(*cell, characterCap));
            }
        }
    }
    QMap<int, int> widths;
    for (int i = 0; i < columnCount; ++i) {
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
