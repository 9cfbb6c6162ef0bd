/*
 * Paints a small tag: a rounded rectangle filled with the badge colour at 15% opacity, then the
 * label's own text on top, drawn in the same colour through the palette. The fixed size policy
 * keeps the tag at its text's size plus margins.
 */
#include "browser/Badge.h"

#include "browser/BrowserStyle.h"
#include "ui/LayoutMetrics.h"

#include <QPainter>

Badge::Badge(const QString &text, const QColor &color, QWidget *parent)
    : QLabel(parent)
    , m_color(color)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    QFont font = BrowserStyle::caption(-2.5);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    setContentsMargins(5, 2, 5, 2);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Badge::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ground = m_color;
        ground.setAlphaF(0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ground);
        painter.drawRoundedRect(rect(), LayoutMetrics::smallCornerRadius, LayoutMetrics::smallCornerRadius);
    }
    QLabel::paintEvent(event);
}
