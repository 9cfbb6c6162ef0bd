/*
 * Paints one button of the mode switch and picks its colours: the active button is always accent
 * coloured on an accent tint, while an inactive one blends from the secondary to the primary text
 * colour and gains a faint primary fill as the hover fade runs. `paintEvent` reads the animated
 * `hoverProgress()`, while `symbolColor` and `fillColor` report the settled state, taking hover as
 * exactly 0 or 1.
 */
#include "shell/ModeButton.h"

#include "ui/ActionIcon.h"
#include "ui/FocusRing.h"
#include "ui/TextColors.h"
#include "ui/ThemeColors.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

// Blends every channel, alpha included, linearly: t = 0 gives `from`, t = 1 gives `to`, and t =
// 0.5 gives the midpoint of each channel.
QColor mix(const QColor &from, const QColor &to, qreal t)
{
    const auto lerp = [t](qreal a, qreal b) { return float(a + (b - a) * t); };
    QColor result;
    result.setRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()), lerp(from.blueF(), to.blueF()),
                   lerp(from.alphaF(), to.alphaF()));
    return result;
}

} // namespace

ModeButton::ModeButton(const QString &icon, const QString &tooltip, QWidget *parent)
    : HoverFadeButton(parent)
    , m_icon(icon)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ModeButton::setActive(bool active)
{
    // Only a repaint is needed; the colour helpers read `m_active` on every paint.
    m_active = active;
    update();
}

QColor ModeButton::symbolColorAt(qreal hover) const
{
    if (m_active)
        return ThemeColors::accent();
    return mix(TextColors::secondary(palette()), TextColors::primary(palette()), hover);
}

QColor ModeButton::fillColorAt(qreal hover) const
{
    if (m_active)
        return withAlpha(ThemeColors::accent(), 0.15);
    // At no hover the alpha is 0, which `paintEvent` checks so that it skips the fill entirely.
    return withAlpha(TextColors::primary(palette()), 0.07 * hover);
}

QColor ModeButton::symbolColor() const
{
    return symbolColorAt(isHovered() ? 1 : 0);
}

QColor ModeButton::fillColor() const
{
    return fillColorAt(isHovered() ? 1 : 0);
}

void ModeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, 28, 22);
    QPainterPath path;
    // The background stops half a point short of the bottom, so the shadow shifted half a point
    // down shows as a thin line under it within the 22-point height.
    path.addRoundedRect(box.adjusted(0, 0, 0, -0.5), 5, 5);
    if (m_active) {
        // A soft shadow half a point below the tinted background.
        painter.fillPath(path.translated(0, 0.5), QColor::fromRgbF(0, 0, 0, 0.08f));
    }
    const QColor fill = fillColorAt(hoverProgress());
    if (fill.alpha() > 0)
        painter.fillPath(path, fill);
    const QPixmap glyph = tintedSymbol(m_icon, symbolColorAt(hoverProgress()), devicePixelRatioF(), {13, 13});
    const QSizeF size = glyph.deviceIndependentSize();
    // Centres the glyph by its device-independent size: a 13 × 13 symbol in the 28 × 22 box lands
    // at (7.5, 4.5) at any pixel ratio.
    painter.drawPixmap(QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), glyph);
    FocusRing::paint(painter, this, box, 5);
}
