#pragma once

#include <QColor>

// Text contrast as the accessibility guidelines measure it.
namespace Contrast {

// The contrast ratio of two opaque colours, from 1 (alike) to 21 (black on
// white): (L1 + 0.05) / (L2 + 0.05) of their relative luminances.
qreal ratio(const QColor &a, const QColor &b);

// The smallest ratio at which normal-sized text stays readable.
constexpr qreal readableText = 4.5;

// `ink` when it reaches `minimum` on `background`; otherwise the same hue
// made just dark enough (or light enough) to reach it; black or white when
// neither can.
QColor readable(const QColor &ink, const QColor &background, qreal minimum = readableText);

} // namespace Contrast
