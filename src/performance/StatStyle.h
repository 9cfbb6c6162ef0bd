#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStringView>
#include <optional>

class QLabel;
class QWidget;

// Colours, fonts and labels of the performance monitor's tables and panels.
namespace StatStyle {

QColor primary(const QPalette &palette);
QColor secondary(const QPalette &palette);
// Fainter than secondary: absent figures, hints.
QColor tertiary(const QPalette &palette);
QColor orange();
QColor red();
QColor green();
QColor withAlpha(QColor color, qreal alpha);

// The fixed-pitch system font, `size` pixels high.
QFont monospaced(qreal size);
// The same, laid out without the shaping engine (most of the cost of
// painting a table of figures and statements): for texts that do not
// `needsShaping`, in which a fixed-pitch font has nothing to kern.
QFont monospacedUnshaped(qreal size);
// Whether `text` holds a character past the Latin letters, digits and signs
// (a combining mark, another script, an emoji) that may need the shaping
// engine to be drawn right.
bool needsShaping(QStringView text);
QFont system(qreal size, bool bold = false);
QFont caption();
QFont captionBold();
// Smaller than caption.
QFont caption2();
QFont headline();
QFont callout();

// A plain-text label in `font`, in `color` when one is given.
QLabel *plainLabel(const QString &text, const QFont &font, std::optional<QColor> color, QWidget *parent);

} // namespace StatStyle
