/*
 * Derives the label and highlight colours of action buttons from the palette and the pressed and
 * hover flags. The fading overloads blend linearly between the at-rest and hovered colours, and a
 * press bypasses the blend.
 */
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
        // With an active colour, hovering leaves the label unchanged; pressing cuts its alpha to
        // 70%, so an opaque colour becomes 0.7 opacity.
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
    // The highlight is the secondary label colour at 15% of its own alpha.
    color.setAlphaF(color.alphaF() * 0.15);
    return color;
}

static QColor mix(const QColor &from, const QColor &to, qreal t)
{
    // Interpolates every channel, alpha included, in floating-point RGB: t = 0 gives from, t = 1
    // gives to, and 0.5 lands midway.
    const auto lerp = [t](qreal a, qreal b) { return a + (b - a) * t; };
    QColor result;
    result.setRgbF(float(lerp(from.redF(), to.redF())), float(lerp(from.greenF(), to.greenF())),
                   float(lerp(from.blueF(), to.blueF())), float(lerp(from.alphaF(), to.alphaF())));
    return result;
}

QColor ActionButtonStyle::foreground(const QPalette &palette, bool pressed, bool hovered, qreal hoverProgress) const
{
    if (pressed)
        return foreground(palette, true, hovered);
    return mix(foreground(palette, false, false), foreground(palette, false, true), hoverProgress);
}

QColor ActionButtonStyle::background(const QPalette &palette, bool pressed, bool hovered, qreal hoverProgress) const
{
    if (pressed)
        return background(palette, true, hovered);
    return mix(background(palette, false, false), background(palette, false, true), hoverProgress);
}
