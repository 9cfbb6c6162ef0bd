/*
 * Adds text wrapping to each cell it draws, on top of the default style.
 */
#include "performance/QueryCellDelegate.h"

void QueryCellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->features |= QStyleOptionViewItem::WrapText;
}
