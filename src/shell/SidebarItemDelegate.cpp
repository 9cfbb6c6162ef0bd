/*
 * Draws each sidebar row's background and selection through the current style, with the text, icon
 * and focus state removed so that only what lies under the row's widget is painted. The
 * current-row cue is then drawn on top through `ItemViewFocusLook`.
 */
#include "shell/SidebarItemDelegate.h"

#include "ui/ItemViewFocusLook.h"

#include <QApplication>

void SidebarItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDisplay;
    background.state &= ~QStyle::State_HasFocus;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    // Uses the original option, so the cue still sees the focus state that was removed for the
    // background.
    ItemViewFocusLook::paintCurrentCue(painter, option);
}
