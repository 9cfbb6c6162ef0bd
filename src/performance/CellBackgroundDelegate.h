#pragma once

#include <QStyledItemDelegate>

// The base of delegates that draw a cell's content themselves: it paints
// what the style paints for the cell (selection, alternating rows) without
// the cell's text.
class CellBackgroundDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void paintBackground(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};
