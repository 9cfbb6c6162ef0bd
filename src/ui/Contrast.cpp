#include "ui/Contrast.h"

#include <QtMath>

namespace Contrast {

namespace {

qreal linear(float channel)
{
    return channel <= 0.04045f ? channel / 12.92 : qPow((channel + 0.055) / 1.055, 2.4);
}

qreal luminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// `color` with its HSL lightness set to `lightness` (0 … 1).
QColor shifted(const QColor &color, qreal lightness)
{
    const QColor hsl = color.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(qBound(0.0, lightness, 1.0))).toRgb();
}

} // namespace

qreal ratio(const QColor &a, const QColor &b)
{
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor readable(const QColor &ink, const QColor &background, qreal minimum)
{
    QColor opaque = ink.toRgb();
    opaque.setAlphaF(1);
    if (ratio(opaque, background) >= minimum)
        return opaque;
    const qreal start = opaque.toHsl().lightnessF();
    // Step the lightness towards black and towards white; the first colour
    // that reads on the background wins, the smaller change first.
    for (int step = 1; step <= 100; ++step) {
        const qreal by = step / 100.0;
        for (const qreal lightness : {start - by, start + by}) {
            if (lightness < 0 || lightness > 1)
                continue;
            const QColor candidate = shifted(opaque, lightness);
            if (ratio(candidate, background) >= minimum)
                return candidate;
        }
    }
    return ratio(Qt::black, background) >= ratio(Qt::white, background) ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace Contrast
