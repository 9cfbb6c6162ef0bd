#include "diagram/ERZoomButton.h"

#include "ui/FocusRing.h"
#include "ui/LayoutMetrics.h"

#include <QPainter>

ERZoomButton::ERZoomButton(QWidget *parent)
    : QToolButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
}

void ERZoomButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    FocusRing::paint(painter, this, QRectF(rect()), LayoutMetrics::smallCornerRadius);
}
