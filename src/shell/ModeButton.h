#pragma once

#include "ui/HoverFadeButton.h"

// One button of the detail mode switch: a symbol in a 28 × 22 frame, accent
// coloured on a tinted rounded background while it stands for the current
// mode, brightened with a faint background while hovered.
class ModeButton : public HoverFadeButton
{
    Q_OBJECT
public:
    ModeButton(const QString &icon, const QString &tooltip, QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    void setActive(bool active);
    bool isActive() const { return m_active; }

    QColor symbolColor() const;
    QColor fillColor() const;

    QSize sizeHint() const override { return {28, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor symbolColorAt(qreal hover) const;
    QColor fillColorAt(qreal hover) const;

    QString m_icon;
    bool m_active = false;
};
