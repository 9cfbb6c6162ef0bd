#pragma once

#include <QPushButton>

// A push button that shows the shared focus ring while it holds the
// keyboard focus, whatever the desktop style draws (some draw none on flat
// or non-default buttons).
class RingedPushButton : public QPushButton
{
public:
    explicit RingedPushButton(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
