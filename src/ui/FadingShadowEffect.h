#pragma once

#include <QGraphicsDropShadowEffect>

// A drop shadow that can also fade its widget, shadow included: a widget
// holds one graphics effect, and the floating panels that fade in and out
// also cast a shadow.
class FadingShadowEffect : public QGraphicsDropShadowEffect
{
    Q_OBJECT
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

    // From 0 (not drawn) to 1 (drawn whole).
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

protected:
    void draw(QPainter *painter) override;

private:
    qreal m_opacity = 1;
};
