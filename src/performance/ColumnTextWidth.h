#pragma once

class QAbstractItemView;
class QFont;
class QModelIndex;
class QString;

// How wide a column of an item view must be for its texts to show whole,
// measured the way the view's items lay out their text: the text's width
// in the cell's font (the view's font when the model gives none) plus the
// item's margins.
namespace ColumnTextWidth {

// What one cell's text needs.
int ofCell(const QAbstractItemView *view, const QModelIndex &index);

// What the widest text of `column` needs, over every row of the view's
// model; 0 without rows. Each distinct text is measured once per font, and
// in a fixed-pitch font digits count as one another (they are all as wide),
// so that a column of thousands of different numbers costs a handful of
// measurements.
int widest(const QAbstractItemView *view, int column);

} // namespace ColumnTextWidth
