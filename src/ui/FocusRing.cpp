/*
 * Strokes the ring with a pen of the shared width in the widget's active highlight colour, even
 * while its window is inactive.
 */
#include "ui/FocusRing.h"

#include "ui/LayoutMetrics.h"

#include <QPainter>
#include <QRectF>
#include <QWidget>

namespace FocusRing {

void paint(QPainter &painter, const QWidget *widget, const QRectF &shape, qreal radius)
{
    if (!widget->hasFocus() || widget->focusPolicy() == Qt::NoFocus)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(widget->palette().color(QPalette::Active, QPalette::Highlight), width));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so insetting by half its width keeps the whole 2-pixel
    // stroke inside `shape`.
    const qreal inset = width / 2;
    painter.drawRoundedRect(shape.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

void paintAround(QPainter &painter, const QWidget *widget, const QRectF &bounds)
{
    // The frame's own corners are small; the ring round it bends a little
    // wider.
    paint(painter, widget, bounds, LayoutMetrics::smallCornerRadius + gap);
}

} // namespace FocusRing
