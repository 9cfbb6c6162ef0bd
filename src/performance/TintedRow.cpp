/*
 * Paints the whole widget as an antialiased card with corners of radius 6, filled with the tint
 * passed through StatStyle::withAlpha at 0.04.
 */
#include "performance/TintedRow.h"

#include "performance/StatStyle.h"

#include <QPainter>
#include <QPainterPath>

TintedRow::TintedRow(QColor tint, QWidget *parent) : QWidget(parent), m_tint(tint)
{
}

void TintedRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, StatStyle::withAlpha(m_tint, 0.04));
}
