/*
 * Builds the text that identifies a row and finds that text on a page. The single-row overload
 * wraps its values in a one-row page so both overloads share one encoding. positionOf recomputes
 * the identity of each row in turn until one matches.
 */
#include "browser/RowIdentity.h"

#include <algorithm>

namespace {

bool hasPrimaryKey(const TableSchema &table)
{
    return std::any_of(table.columns.cbegin(), table.columns.cend(),
                       [](const ColumnSchema &column) { return column.isPrimaryKey; });
}

} // namespace

namespace RowIdentity {

QString of(const TableSchema &table, const RowPage &page, qsizetype row)
{
    // Each value as a length-prefixed piece, so no two rows read alike.
    const bool keyed = hasPrimaryKey(table);
    QString identity;
    for (int i = 0; i < table.columns.size(); ++i) {
        if (keyed && !table.columns.at(i).isPrimaryKey)
            continue;
        const CellValue cell = page.cell(row, i);
        // NULL is written as N; and the text ab as 2:ab;.
        if (!cell)
            identity += QStringLiteral("N;");
        else
            identity += QString::number(cell->size()) + QLatin1Char(':') + *cell + QLatin1Char(';');
    }
    return identity;
}

QString of(const TableSchema &table, const RowValues &values)
{
    return of(table, RowPage::fromRows({values}, int(table.columns.size())), 0);
}

int positionOf(const TableSchema &table, const RowPage &page, const QString &identity)
{
    for (int i = 0; i < page.size(); ++i) {
        if (of(table, page, i) == identity)
            return i;
    }
    return -1;
}

} // namespace RowIdentity
