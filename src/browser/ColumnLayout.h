#pragma once

#include "database/ColumnSchema.h"
#include "database/RowPage.h"

#include <QList>
#include <QMap>
#include <QString>

// Header labels and ideal widths of the row grid's columns.
namespace ColumnLayout {

inline constexpr int minimumWidth = 60;
inline constexpr int defaultWidth = 140;
inline constexpr int maximumWidth = 400;

// The column's name, followed by two spaces and its tags in brackets:
// "id  [PK]", "owner_id  [FK]", "id  [PK, FK]".
QString headerLabel(const ColumnSchema &column);

// Why a column's values cannot be edited, for a tooltip: set for generated
// columns ("Generated column — read only"), empty otherwise.
QString readOnlyNote(const ColumnSchema &column);

// User-perceived characters of `text`, counting no further than `limit`.
int characterCount(const QString &text, int limit);

// Ideal width of every column: the longest of the header label and the
// page's cells (NULL counting as 4 characters), at 7.2 points a character
// plus 20, rounded. One pass over the rows on the cells' bytes; a cell is
// converted only when its bytes are not plain ASCII, and then only as far
// as the widest width the grid can show, so a long cell costs no more than
// a short one.
QMap<int, int> idealWidths(const QList<ColumnSchema> &columns, const RowPage &rows);

// An ideal width held to the grid's bounds.
int clampedWidth(int idealWidth);

} // namespace ColumnLayout
