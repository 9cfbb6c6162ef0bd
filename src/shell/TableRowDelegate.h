#pragma once

#include <QStyledItemDelegate>

// Draws one row of the table list: the table symbol in the accent colour,
// the table's name and, at the trailing end, its number of columns.
class TableRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The column count of a row's table.
    static constexpr int columnCountRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
