#include "ui/TextColors.h"

namespace TextColors {

QColor primary(const QPalette &palette)
{
    return palette.color(QPalette::Active, QPalette::WindowText);
}

QColor secondary(const QPalette &palette)
{
    // At 60 % the text still reads at 4.5:1 or better on the light and dark
    // window and base colours, with a margin for desktops a shade darker.
    QColor color = palette.color(QPalette::Active, QPalette::WindowText);
    color.setAlphaF(color.alphaF() * 0.6f);
    return color;
}

} // namespace TextColors
