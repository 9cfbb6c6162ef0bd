/*
 * Paints a borderless button from the colours ActionButtonStyle derives from its pressed flag,
 * hover flag and inherited hover progress. It draws a rounded fill whenever that colour is not
 * fully transparent, then either a tinted symbol or the text, then the focus ring. A symbol button
 * asks for a fixed square; a text button asks for its text's size plus room for the ring.
 */
#include "ui/ActionButton.h"

#include "ui/ActionIcon.h"
#include "ui/FocusRing.h"
#include "ui/LayoutMetrics.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

ActionButton::ActionButton(QWidget *parent)
    : HoverFadeButton(parent)
{
    setCursor(Qt::ArrowCursor);
}

ActionButton::ActionButton(const QString &text, QWidget *parent)
    : ActionButton(parent)
{
    setText(text);
}

void ActionButton::setActiveColor(std::optional<QColor> color)
{
    m_style.activeColor = color;
    update();
}

void ActionButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    // Setting a symbol switches the size hint between the square and the text-based size, so the
    // layout is asked to re-read it.
    updateGeometry();
    update();
}

QSize ActionButton::sizeHint() const
{
    if (!m_symbol.isEmpty()) {
        const int side = qRound(LayoutMetrics::iconButtonSize);
        return {side, side};
    }
    // The style adds no padding to the label; the focus ring, drawn just
    // inside the edge, gets room of its own all round so that it never
    // crosses the letters.
    const QFontMetrics metrics(font());
    const int ringRoom = 2 * FocusRing::outsideRoom();
    // Example: text 40 pixels wide and 16 high, with ring room r, asks for 40 + 2r by 16 + 2r.
    return {metrics.horizontalAdvance(text()) + ringRoom, metrics.height() + ringRoom};
}

QColor ActionButton::currentForeground() const
{
    // Uses the non-fading overload, so it reports the colour of the current end state rather than
    // a colour partway through a fade.
    return m_style.foreground(palette(), isDown(), isHovered());
}

QColor ActionButton::currentBackground() const
{
    return m_style.background(palette(), isDown(), isHovered());
}

void ActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The hover fade is keyed on the hover flag alone; pressing takes effect at once.
    QColor fill = m_style.background(palette(), isDown(), isHovered(), hoverProgress());
    QColor ink = m_style.foreground(palette(), isDown(), isHovered(), hoverProgress());
    // Disabled overrides both colours, so no highlight is painted even while a hover or press flag
    // is still set.
    if (!isEnabled()) {
        ink = palette().color(QPalette::Disabled, QPalette::WindowText);
        fill = Qt::transparent;
    }

    if (fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), LayoutMetrics::smallCornerRadius, LayoutMetrics::smallCornerRadius);
        painter.fillPath(path, fill);
    }

    if (!m_symbol.isEmpty()) {
        const QPixmap glyph = tintedSymbol(m_symbol, ink, devicePixelRatioF());
        const QSizeF size = glyph.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), glyph);
    } else {
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

    FocusRing::paint(painter, this, QRectF(rect()), LayoutMetrics::smallCornerRadius);
}

void ActionButton::changeEvent(QEvent *event)
{
    // Hover is cleared on disabling, so a button disabled under the pointer comes back at rest
    // when it is enabled again.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        setHovered(false);
    HoverFadeButton::changeEvent(event);
}
