#pragma once

#include "performance/CellBackgroundDelegate.h"

// Draws a table's name with the bloat note, when there is one, under it.
class TableNameDelegate : public CellBackgroundDelegate {
    Q_OBJECT
public:
    using CellBackgroundDelegate::CellBackgroundDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
