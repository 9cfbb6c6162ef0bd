#pragma once

#include <QColor>

// Colours shared by the views.
namespace ThemeColors {

// The desktop's accent colour (the palette's highlight).
QColor accent();

// The schema diagram's fixed colours (opaque sRGB).
// Name of a foreign-key column on a table card.
QColor foreignKeyText();
// Background of the diagram canvas.
QColor canvasBackground();
// Table card body; background of the diagram's zoom box.
QColor cardBackground();
// Table card header band (drawn at 0.7 opacity).
QColor cardHeader();
// Name of a column that is neither primary nor foreign key.
QColor columnText();
// Type text of a column.
QColor typeText();

} // namespace ThemeColors
