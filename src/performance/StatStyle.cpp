#include "performance/StatStyle.h"

#include "ui/TextColors.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>

#include <algorithm>

namespace StatStyle {

QColor primary(const QPalette &palette)
{
    return TextColors::primary(palette);
}

QColor secondary(const QPalette &palette)
{
    return TextColors::secondary(palette);
}

QColor tertiary(const QPalette &palette)
{
    return withAlpha(TextColors::primary(palette), 0.3);
}

QColor orange()
{
    return QColor(0xf0, 0x8c, 0x00);
}

QColor red()
{
    return QColor(0xe0, 0x36, 0x2c);
}

QColor green()
{
    return QColor(0x2e, 0xa0, 0x43);
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

// Sizes are given in device-independent pixels, the unit of every length in
// these views, so that text keeps its proportion to the fixed column widths.
QFont monospaced(qreal size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(qRound(size));
    return font;
}

QFont monospacedUnshaped(qreal size)
{
    QFont font = monospaced(size);
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

bool needsShaping(QStringView text)
{
    // Combining marks start at U+0300; every letter, digit and sign before
    // them stands alone.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x300; });
}

QFont system(qreal size, bool bold)
{
    QFont font = QApplication::font();
    font.setPixelSize(qRound(size));
    font.setBold(bold);
    return font;
}

QFont caption()
{
    return system(11);
}

QFont captionBold()
{
    return system(11, true);
}

QFont caption2()
{
    return system(10);
}

QFont headline()
{
    return system(13, true);
}

QFont callout()
{
    return system(12);
}

QLabel *plainLabel(const QString &text, const QFont &font, std::optional<QColor> color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *color);
        label->setPalette(palette);
    }
    return label;
}

} // namespace StatStyle
