/*
 * Lets the tool button paint as usual, then draws the focus ring over it along the widget's edge.
 */
#include "ui/RingedToolButton.h"

#include "ui/FocusRing.h"
#include "ui/LayoutMetrics.h"

#include <QPainter>

RingedToolButton::RingedToolButton(QWidget *parent)
    : QToolButton(parent)
{
}

void RingedToolButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    FocusRing::paint(painter, this, QRectF(rect()), LayoutMetrics::smallCornerRadius);
}
