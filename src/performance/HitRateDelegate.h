#pragma once

#include "performance/CellBackgroundDelegate.h"

// Draws a cache hit rate as its percentage in a 70-pixel column followed by
// a bar over the rest of the cell.
class HitRateDelegate : public CellBackgroundDelegate {
    Q_OBJECT
public:
    using CellBackgroundDelegate::CellBackgroundDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int percentWidth = 70;
    static constexpr int spacing = 8;
    // Where the bar of a cell lies.
    static QRectF barRect(const QRect &cell);
};
