#pragma once

#include <QPushButton>

// A push button that shows the shared focus ring while it holds the
// keyboard focus, whatever the desktop style draws (some draw none, or the
// same highlighted frame as for the default button). The ring goes round
// the button's frame with a gap (the button is that much taller; at the
// sides the frame gives up some of its padding), so that it reads as
// clearly on a framed button as on a borderless one.
class RingedPushButton : public QPushButton
{
public:
    explicit RingedPushButton(const QString &text = QString(), QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};
