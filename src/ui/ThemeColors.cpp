/*
 * Hands out the views' colours: the accent is read from the application palette on every call, so
 * it follows the desktop, while each diagram colour is built once as a function-local static and
 * returned by value.
 */
#include "ui/ThemeColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace ThemeColors {

QColor accent()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

QColor foreignKeyText()
{
    // Built on first use; later calls return a copy of the stored value.
    static const QColor color = QColor::fromRgbF(0.702f, 0.529f, 0.98f);
    return color;
}

QColor canvasBackground()
{
    static const QColor color = QColor::fromRgbF(0.039f, 0.075f, 0.098f);
    return color;
}

QColor cardBackground()
{
    static const QColor color = QColor::fromRgbF(0.071f, 0.11f, 0.137f);
    return color;
}

QColor cardHeader()
{
    static const QColor color = QColor::fromRgbF(0.055f, 0.09f, 0.114f);
    return color;
}

QColor columnText()
{
    static const QColor color = QColor::fromRgbF(0.867f, 0.878f, 0.941f);
    return color;
}

QColor typeText()
{
    static const QColor color = QColor::fromRgbF(0.42f, 0.42f, 0.42f);
    return color;
}

} // namespace ThemeColors
