#include "ui/RingedPushButton.h"

#include "ui/FocusRing.h"
#include "ui/LayoutMetrics.h"

#include <QPainter>

RingedPushButton::RingedPushButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
}

void RingedPushButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    FocusRing::paint(painter, this, QRectF(rect()), LayoutMetrics::smallCornerRadius);
}
