#pragma once

#include <QColor>
#include <QPalette>

#include <optional>

// Colour rules of the borderless action buttons: they tint on hover and on
// press, optionally in an active colour while the button is in its on state.
struct ActionButtonStyle
{
    std::optional<QColor> activeColor;

    // The colour of the button's label.
    QColor foreground(const QPalette &palette, bool pressed, bool hovered) const;
    // The fill of the rounded highlight behind the label (transparent at rest).
    QColor background(const QPalette &palette, bool pressed, bool hovered) const;

    // The same while the hover look fades: `hoverProgress` runs from 0 (at
    // rest) to 1 (hovered). Pressing takes effect at once.
    QColor foreground(const QPalette &palette, bool pressed, bool hovered, qreal hoverProgress) const;
    QColor background(const QPalette &palette, bool pressed, bool hovered, qreal hoverProgress) const;

    // The desktop's primary and secondary label colours.
    static QColor primaryColor(const QPalette &palette);
    static QColor secondaryColor(const QPalette &palette);
};
