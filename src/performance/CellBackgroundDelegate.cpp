/*
 * Paints a cell's style background with the text cleared, so subclasses can draw their own content
 * on top.
 */
#include "performance/CellBackgroundDelegate.h"

#include <QApplication>

void CellBackgroundDelegate::paintBackground(QPainter *painter, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // Cleared after initStyleOption, which fills in the model's text.
    base.text.clear();
    QWidget *widget = const_cast<QWidget *>(option.widget);
    // Falls back to the application style when the option names no widget.
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);
}
