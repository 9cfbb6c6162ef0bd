#pragma once

#include <QCheckBox>

// A check box that shows the shared focus ring round its box while it holds
// the keyboard focus, in room it keeps for it, whatever the desktop style
// draws (some only tint the box's frame).
class RingedCheckBox : public QCheckBox
{
public:
    explicit RingedCheckBox(const QString &text = QString(), QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};
