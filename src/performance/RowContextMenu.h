#pragma once

#include <QModelIndex>
#include <optional>

class QAbstractItemView;
class QMenu;
class QPoint;
class QString;
class QWidget;

// The context menu of the statistics tables' rows.
namespace RowContextMenu {

// The row a menu opened at `position` (in the view's viewport) acts on: the
// row under that point, whatever else is selected; invalid when the point
// is on no row. (The keyboard opens the menu at the current row.)
QModelIndex targetRow(const QAbstractItemView *view, const QPoint &position);

// "Copy Query" for `query`, or a menu without items when there is none.
QMenu *copyQueryMenu(const std::optional<QString> &query, QWidget *parent);

// Shows `menu` at `position` (in the view's viewport) and deletes it once
// closed; a menu without items is deleted at once.
void popUp(QMenu *menu, const QAbstractItemView *view, const QPoint &position);

} // namespace RowContextMenu
