#pragma once

#include <QAbstractButton>

class QVariantAnimation;

// A button that tracks the pointer and fades its hover look in and out over
// 0.1 s with an ease-in-out curve. Subclasses paint with hoverProgress().
class HoverFadeButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit HoverFadeButton(QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }

protected:
    // 0 at rest, 1 hovered; animated between the two.
    qreal hoverProgress() const { return m_hoverProgress; }
    void setHovered(bool hovered);

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
    qreal m_hoverProgress = 0;
    QVariantAnimation *m_hoverAnimation;
};
