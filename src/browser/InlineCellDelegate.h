#pragma once

#include <QStyledItemDelegate>

// Draws a grid cell as one line of text clipped at the cell's edge, and is the
// in-place editor of a grid cell: a plain one-line field that starts
// from the cell's loaded value. Return or leaving the field commits its text
// as a pending edit; Escape closes it without recording anything.
class InlineCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};
