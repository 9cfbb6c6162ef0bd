#include "ui/ThemeColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace ThemeColors {

QColor accent()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

} // namespace ThemeColors
