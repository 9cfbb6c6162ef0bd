/*
 * Draws one monochrome symbol centred in the widget, at a fixed point size that is also its size
 * hint, in the set colour or else the palette's secondary text colour; that fallback is looked up
 * at each paint, so it follows palette changes.
 */
#include "ui/SymbolView.h"

#include "ui/ActionIcon.h"
#include "ui/TextColors.h"

#include <QPainter>

SymbolView::SymbolView(const QString &symbol, int pointSize, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_pointSize(pointSize)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void SymbolView::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

QColor SymbolView::effectiveColor() const
{
    return m_color.value_or(TextColors::secondary(palette()));
}

QSize SymbolView::sizeHint() const
{
    return {m_pointSize, m_pointSize};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPixmap glyph =
        tintedSymbol(m_symbol, effectiveColor(), devicePixelRatioF(), QSize(m_pointSize, m_pointSize));
    // deviceIndependentSize divides the pixmap's pixels by its own ratio, so the centring is in
    // widget coordinates.
    const QSizeF size = glyph.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), glyph);
}
