/*
 * Animates a hover progress between 0 and 1 when the pointer enters or leaves, and repaints at
 * each animation step so that subclasses can blend their two looks.
 */
#include "ui/HoverFadeButton.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QVariantAnimation>

HoverFadeButton::HoverFadeButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_hoverAnimation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    m_hoverAnimation->setDuration(100);
    m_hoverAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverProgress = value.toReal();
        update();
    });
}

void HoverFadeButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // A change in mid-fade restarts from the progress reached, so reversing does not jump: leaving
    // halfway fades from 0.5 back to 0.
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(m_hoverProgress);
    m_hoverAnimation->setEndValue(hovered ? 1.0 : 0.0);
    m_hoverAnimation->start();
    update();
}

void HoverFadeButton::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void HoverFadeButton::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}
