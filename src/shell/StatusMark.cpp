/*
 * Paints a borderless, antialiased square widget of fixed side in one colour, as a circle or as a
 * square with corners of radius 2.
 */
#include "shell/StatusMark.h"

#include <QPainter>
#include <QPainterPath>

StatusMark::StatusMark(Shape shape, int side, QWidget *parent)
    : QWidget(parent)
    , m_shape(shape)
{
    setFixedSize(side, side);
}

void StatusMark::setColor(const QColor &color)
{
    m_color = color;
    // Repaints at once, since the colour is read only in `paintEvent`.
    update();
}

void StatusMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    if (m_shape == Shape::circle)
        painter.drawEllipse(QRectF(rect()));
    else
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
}
