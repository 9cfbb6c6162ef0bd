/*
 * Paints a cache hit rate cell: the cell's text right-aligned in the first percentWidth pixels,
 * then a bar for the ratio across the rest. Both turn red when CacheRatesModel judges the rate
 * low.
 */
#include "performance/HitRateDelegate.h"

#include "performance/CacheRatesModel.h"
#include "performance/RatioBar.h"
#include "performance/StatStyle.h"

#include <QPainter>

QRectF HitRateDelegate::barRect(const QRect &cell)
{
    const QRect area = cell.adjusted(4, 0, -4, 0);
    const qreal left = area.left() + percentWidth + spacing;
    // area.right() + 1 is the first pixel past the inset area. For a cell at x 0 and 200 wide, the
    // bar starts at 82 and is 114 wide. A narrow cell clamps the width to 0 instead of going
    // negative.
    return QRectF(left, area.center().y() - 3.5, qMax<qreal>(0, area.right() + 1 - left), 8);
}

void HitRateDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    paintBackground(painter, option, index);

    const double rate = index.data(CacheRatesModel::ratioRole).toDouble();
    const bool low = CacheRatesModel::isLow(rate);
    const QRect area = option.rect.adjusted(4, 0, -4, 0);
    // save/restore keeps the text font and pen from carrying over into the bar drawn below.
    painter->save();
    painter->setFont(StatStyle::monospaced(12));
    painter->setPen(low ? StatStyle::red() : StatStyle::primary(option.palette));
    painter->drawText(QRect(area.left(), area.top(), percentWidth, area.height()), Qt::AlignRight | Qt::AlignVCenter,
                      index.data().toString());
    painter->restore();
    RatioBar::paint(*painter, barRect(option.rect), rate,
                    StatStyle::withAlpha(StatStyle::secondary(option.palette), 0.15),
                    low ? StatStyle::withAlpha(StatStyle::red(), 0.6) : StatStyle::withAlpha(StatStyle::green(), 0.5));
}
