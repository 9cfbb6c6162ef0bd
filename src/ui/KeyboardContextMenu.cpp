/*
 * Turns the menu key and Shift+F10 on an item view into a keyboard context menu event. The event
 * is sent to the view's viewport at the centre of the current item. The filter swallows the
 * context menu events the desktop sends for those keys, so the menu opens once. The view owns the
 * object, so it lasts as long as the view.
 */
#include "ui/KeyboardContextMenu.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>

KeyboardContextMenu::KeyboardContextMenu(QAbstractItemView *view)
    : QObject(view)
    , m_view(view)
{
    view->installEventFilter(this);
}

void KeyboardContextMenu::install(QAbstractItemView *view)
{
    new KeyboardContextMenu(view);
}

bool KeyboardContextMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Modifiers must match exactly: Ctrl+Menu or Ctrl+Shift+F10 pass on to the view.
        const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (menuKey || shiftF10) {
            openAtCurrentItem();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        // Some desktops follow the menu key with a context menu event placed
        // at the pointer: the menu belongs at the current item, and once only.
        if (!QApplication::activePopupWidget())
            openAtCurrentItem();
        return true;
    }
    return false;
}

void KeyboardContextMenu::openAtCurrentItem()
{
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid())
        return;
    // Scrolled into view first, so that visualRect() gives the item's place on screen; an invalid
    // rect opens nothing.
    m_view->scrollTo(current);
    const QRect rect = m_view->visualRect(current);
    if (!rect.isValid())
        return;
    QWidget *viewport = m_view->viewport();
    const QPoint point = rect.center();
    // Sent to the viewport, where a right click's event lands, with the position in viewport
    // coordinates.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, point, viewport->mapToGlobal(point));
    QApplication::sendEvent(viewport, &request);
}
