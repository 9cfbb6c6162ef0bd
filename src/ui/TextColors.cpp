#include "ui/TextColors.h"

namespace TextColors {

QColor primary(const QPalette &palette)
{
    return palette.color(QPalette::Active, QPalette::WindowText);
}

QColor secondary(const QPalette &palette)
{
    QColor color = palette.color(QPalette::Active, QPalette::WindowText);
    color.setAlphaF(color.alphaF() * 0.55f);
    return color;
}

} // namespace TextColors
