/*
 * Draws the dotted grid by blitting cached strip images, one per row of dots rather than one per
 * dot. drawDots works out the spacing and the first dot's position, drops every strip when the
 * spacing, horizontal start, width or pixel ratio changes, then for each visible row blits the
 * strip whose sub-pixel phase matches that row's vertical position. strip renders a phase's image
 * on first use, with each dot of the row at its exact x position.
 */
#include "diagram/CanvasGridBackground.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

qreal CanvasGridBackground::spacing(qreal scale)
{
    // Example: at scale 0.5 the step would be 12, so it stays at 16.
    return std::max(baseSpacing * scale, minSpacing);
}

qreal CanvasGridBackground::firstDot(qreal offset, qreal spacing)
{
    // fmod keeps the sign of the offset: -10 with spacing 24 gives -10, moved up to 14.
    qreal first = std::fmod(offset, spacing);
    if (first < 0)
        first += spacing;
    return first;
}

qsizetype CanvasGridBackground::memoryBytes() const
{
    qsizetype bytes = 0;
    for (const QImage &image : m_strips)
        bytes += image.sizeInBytes();
    return bytes;
}

void CanvasGridBackground::drawDots(QPainter &painter, const QRectF &area, qreal scale, QPointF offset)
{
    // Strips span from the painter's origin to the area's right edge.
    const QSizeF size(area.right(), area.bottom());
    const qreal step = spacing(scale);
    const qreal x0 = firstDot(offset.x(), step);
    const qreal y0 = firstDot(offset.y(), step);
    // A non-finite offset or scale makes these non-finite; then nothing is drawn.
    if (!std::isfinite(x0) || !std::isfinite(y0) || size.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (step != m_stripSpacing || x0 != m_stripX0 || size.width() != m_stripWidth || dpr != m_devicePixelRatio) {
        for (QImage &image : m_strips)
            image = QImage();
        m_stripSpacing = step;
        m_stripX0 = x0;
        m_stripWidth = size.width();
        m_devicePixelRatio = dpr;
        // Half a dot in device pixels, rounded up, plus one pixel for antialiased edges; at ratio
        // 2 this is ceil(2) + 1 = 3, so a strip is 7 pixels tall.
        m_margin = int(std::ceil(dotDiameter / 2 * dpr)) + 1;
    }
    // From the row above the area: a dot centred just outside it still
    // reaches in, and a picture drawn a section at a time must show it whole.
    const qreal above = std::floor((area.top() - y0) / step) - 1;
    // Clamped so that a far-off area cannot overflow the row counter.
    for (qsizetype row = qsizetype(std::clamp<qreal>(above, -1, 1e9));; ++row) {
        const qreal y = y0 + step * qreal(row);
        if (!(y < size.height()))
            break;
        const qreal device = y * dpr;
        qreal base = std::floor(device);
        // Example: y = 10.4 at ratio 1 gives base 10 and phase round(3.2) = 3; y = 10.95 rounds to
        // phase 8, which is phase 0 of the next pixel.
        int phase = int(std::lround((device - base) * rowPhases));
        if (phase == rowPhases) {
            base += 1;
            phase = 0;
        }
        // The strip's centre row lies m_margin pixels below its top, so the image starts that far
        // above the row's pixel.
        painter.drawImage(QPointF(0, (base - m_margin) / dpr), strip(phase));
    }
}

const QImage &CanvasGridBackground::strip(int phase)
{
    QImage &image = m_strips[size_t(phase)];
    if (!image.isNull())
        return image;
    const qreal dpr = m_devicePixelRatio;
    image = QImage(int(std::ceil(m_stripWidth * dpr)), 2 * m_margin + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, float(dotOpacity)));
    // Phase eighths of a pixel below the margin row, in logical units, matching the offset
    // drawDots chose for this phase.
    const qreal centre = (m_margin + qreal(phase) / rowPhases) / dpr;
    const qreal r = dotDiameter / 2;
    for (qsizetype column = -1;; ++column) { // from the column left of the area, as the rows
        const qreal x = m_stripX0 + m_stripSpacing * qreal(column);
        if (!(x < m_stripWidth))
            break;
        painter.drawEllipse(QRectF(x - r, centre - r, dotDiameter, dotDiameter));
    }
    return image;
}
