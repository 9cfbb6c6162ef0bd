#pragma once

#include <QColor>
#include <QPalette>

// The desktop's label colours, derived from the palette so that they follow
// light and dark appearance.
namespace TextColors {

// The colour of ordinary text.
QColor primary(const QPalette &palette);
// Dimmed text: captions, hints, inactive symbols; the faintest text that
// still reads at 4.5:1.
QColor secondary(const QPalette &palette);

} // namespace TextColors
