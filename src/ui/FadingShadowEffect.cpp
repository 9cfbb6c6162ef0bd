/*
 * Scales the painter's opacity around the drop shadow's own drawing, so the widget and its shadow
 * fade together; at zero nothing is drawn.
 */
#include "ui/FadingShadowEffect.h"

#include <QPainter>

void FadingShadowEffect::setOpacity(qreal opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

void FadingShadowEffect::draw(QPainter *painter)
{
    if (m_opacity <= 0)
        return;
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    QGraphicsDropShadowEffect::draw(painter);
    painter->restore();
}
