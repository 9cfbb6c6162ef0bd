#pragma once

#include <QToolButton>

// A borderless tool button that shows the shared focus ring along its edge
// while it holds the keyboard focus (a style sheet without a border leaves
// the desktop style's focus frame out).
class RingedToolButton : public QToolButton
{
public:
    explicit RingedToolButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
