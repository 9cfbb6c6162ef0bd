#include "ui/ActionButtonStyle.h"

#include "ui/TextColors.h"

QColor ActionButtonStyle::primaryColor(const QPalette &palette)
{
    return TextColors::primary(palette);
}

QColor ActionButtonStyle::secondaryColor(const QPalette &palette)
{
    return TextColors::secondary(palette);
}

QColor ActionButtonStyle::foreground(const QPalette &palette, bool pressed, bool hovered) const
{
    if (activeColor) {
        if (!pressed)
            return *activeColor;
        QColor faded = *activeColor;
        faded.setAlphaF(faded.alphaF() * 0.7);
        return faded;
    }
    if (pressed || hovered)
        return primaryColor(palette);
    return secondaryColor(palette);
}

QColor ActionButtonStyle::background(const QPalette &palette, bool pressed, bool hovered) const
{
    if (!pressed && !hovered)
        return Qt::transparent;
    QColor color = secondaryColor(palette);
    color.setAlphaF(color.alphaF() * 0.15);
    return color;
}
