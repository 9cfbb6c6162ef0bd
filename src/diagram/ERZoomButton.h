#pragma once

#include "ui/RingedToolButton.h"

// A button of the zoom box: reached with Tab (a click leaves the keyboard
// focus where it was), pressed with Space, and showing the shared focus ring
// while it holds the focus.
class ERZoomButton : public RingedToolButton {
    Q_OBJECT
public:
    explicit ERZoomButton(QWidget *parent = nullptr);
};
