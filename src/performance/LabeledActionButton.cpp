/*
 * Draws an ActionButton as a 12-pixel symbol and its text side by side over a rounded fill, with
 * the focus ring on top. The size hint is built from the same padding, symbol and gap constants
 * that paintEvent uses.
 */
#include "performance/LabeledActionButton.h"

#include "ui/ActionIcon.h"
#include "ui/FocusRing.h"
#include "ui/LayoutMetrics.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int symbolSide = 12;
constexpr int gap = 4;
constexpr int horizontalPadding = 6;
} // namespace

LabeledActionButton::LabeledActionButton(const QString &symbol, const QString &text, QWidget *parent)
    : ActionButton(text, parent), m_symbolName(symbol)
{
}

QSize LabeledActionButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // For text 50 pixels wide and a font 16 pixels high: width 6*2 + 12 + 4 + 50 = 78, height
    // max(16, 12) + 6 = 22.
    return {horizontalPadding * 2 + symbolSide + gap + metrics.horizontalAdvance(text()),
            qMax(metrics.height(), symbolSide) + 6};
}

void LabeledActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled button gets no fill, and its symbol and text take the disabled window-text
    // colour.
    const QColor fill = isEnabled() ? currentBackground() : QColor(Qt::transparent);
    const QColor ink = isEnabled() ? currentForeground() : palette().color(QPalette::Disabled, QPalette::WindowText);
    // A fully transparent fill skips building and filling the path.
    if (fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), LayoutMetrics::smallCornerRadius, LayoutMetrics::smallCornerRadius);
        painter.fillPath(path, fill);
    }
    const QPixmap glyph = tintedSymbol(m_symbolName, ink, devicePixelRatioF());
    const QRectF symbolRect(horizontalPadding, (height() - symbolSide) / 2.0, symbolSide, symbolSide);
    // The source rectangle is the whole pixmap, so the glyph is scaled into the 12-by-12 symbol
    // square.
    painter.drawPixmap(symbolRect, glyph, QRectF(QPointF(0, 0), glyph.size()));
    painter.setPen(ink);
    // The text starts at 6 + 12 + 4 = 22 pixels, just after the symbol and gap.
    painter.drawText(rect().adjusted(horizontalPadding + symbolSide + gap, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
    FocusRing::paint(painter, this, QRectF(rect()), LayoutMetrics::smallCornerRadius);
}
