#pragma once

#include <QColor>

// Colours shared by the views.
namespace ThemeColors {

// The desktop's accent colour (the palette's highlight).
QColor accent();

} // namespace ThemeColors
