#pragma once

#include <QStyledItemDelegate>

// Draws a statement cell wrapped over the row's two lines; the figure
// columns of the same table stay on one line.
class QueryCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
