/*
 * Draws a rounded ratio bar, either as its own widget of fixed 8-pixel height or through the
 * static paint, which delegates call with their own rectangle and colours.
 */
#include "performance/RatioBar.h"

#include "performance/StatStyle.h"

#include <QPainter>
#include <QPainterPath>

RatioBar::RatioBar(double ratio, QColor fill, QWidget *parent) : QWidget(parent), m_ratio(ratio), m_fill(fill)
{
    setFixedHeight(8);
}

qreal RatioBar::fillWidth() const
{
    return qBound(0.0, m_ratio, 1.0) * width();
}

void RatioBar::paint(QPainter &painter, const QRectF &rect, double ratio, const QColor &track, const QColor &fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath trackPath;
    trackPath.addRoundedRect(rect, 3, 3);
    painter.fillPath(trackPath, track);
    // Ratios are clamped: 1.4 fills the whole track, 0.25 of a 60-pixel rect fills 15 pixels, and
    // at 0 or below no fill is drawn.
    const qreal width = qBound(0.0, ratio, 1.0) * rect.width();
    if (width > 0) {
        QPainterPath fillPath;
        fillPath.addRoundedRect(QRectF(rect.topLeft(), QSizeF(width, rect.height())), 3, 3);
        painter.fillPath(fillPath, fill);
    }
    painter.restore();
}

void RatioBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_ratio, StatStyle::withAlpha(StatStyle::secondary(palette()), 0.15), m_fill);
}
