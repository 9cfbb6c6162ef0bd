/*
 * Builds and shows a row's context menu: the caller picks the row with targetRow, builds the menu,
 * then hands it to popUp, which owns it from then on.
 */
#include "performance/RowContextMenu.h"

#include "performance/QueryText.h"

#include <QAbstractItemView>
#include <QMenu>

namespace RowContextMenu {

QModelIndex targetRow(const QAbstractItemView *view, const QPoint &position)
{
    return view->indexAt(position);
}

QMenu *copyQueryMenu(const std::optional<QString> &query, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    if (query) {
        const QString text = *query;
        menu->addAction(QStringLiteral("Copy Query"), menu, [text] { QueryText::copyToClipboard(text); });
    }
    return menu;
}

void popUp(QMenu *menu, const QAbstractItemView *view, const QPoint &position)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A menu without items would never open and so never close, hence the direct delete.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(view->viewport()->mapToGlobal(position));
}

} // namespace RowContextMenu
