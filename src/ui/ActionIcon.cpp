/*
 * Renders SVG symbols from the resources into pixmaps tinted in one colour, cached in QPixmapCache
 * under a key built from symbol, colour, pixel ratio and requested size. actionIcon frames these
 * tinted symbols in squares at ratios 1 and 2 for the normal, active and disabled modes of a
 * QIcon. makeActionIconButton wraps a symbol in an ActionButton whose tooltip also serves as its
 * accessible name.
 */
#include "ui/ActionIcon.h"

#include "ui/ActionButton.h"
#include "ui/ActionButtonStyle.h"
#include "ui/LayoutMetrics.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

QPixmap tintedSymbol(const QString &symbol, const QColor &color, qreal devicePixelRatio, QSize requested)
{
    // The key holds every input that changes the pixels; the colour is written as hex ARGB so that
    // two colours differing only in alpha get separate entries.
    const QString key = QStringLiteral("tarnel_symbol_%1_%2_%3_%4x%5")
                            .arg(symbol, color.name(QColor::HexArgb))
                            .arg(devicePixelRatio)
                            .arg(requested.width())
                            .arg(requested.height());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(symbol));
    // Falls back to 16×16 when the resource fails to load or has no default size; a non-empty
    // requested size overrides both. An invalid renderer leaves the image transparent.
    QSize size = renderer.isValid() ? renderer.defaultSize() : QSize(16, 16);
    if (size.isEmpty())
        size = QSize(16, 16);
    if (!requested.isEmpty())
        size = requested;
    // The image is sized in device pixels: a 14×14 request at ratio 2 gives 28×28.
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        if (renderer.isValid())
            renderer.render(&painter);
    }
    // The symbols are drawn in black; what a filled symbol draws in white
    // over its shape (the "!" of a triangle, the cross of a disc) is its
    // inner mark, cut out of the shape so the background shows through it.
    // Every pixel gets `color` with the opacity of its black ink.
    const QRgb tint = color.rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            // Weighted lightness; the weights 11, 16 and 5 sum to 32, so the result stays within
            // 0–255.
            const int lightness = (qRed(pixel) * 11 + qGreen(pixel) * 16 + qBlue(pixel) * 5) / 32;
            // Ink is the alpha less the lightness, so opaque black gives 255, opaque white gives 0
            // (cut out) and anti-aliased edges fall in between. It is then scaled by the colour's
            // alpha, so a half-transparent colour halves the ink.
            const int ink = qMax(0, qAlpha(pixel) - lightness) * color.alpha() / 255;
            // The pixel is premultiplied because the image format stores premultiplied values.
            line[x] = qPremultiply(qRgba(qRed(tint), qGreen(tint), qBlue(tint), ink));
        }
    }
    // With the ratio set, deviceIndependentSize reports logical pixels, which callers use for
    // centring.
    image.setDevicePixelRatio(devicePixelRatio);
    QPixmap pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

static QPixmap framedSymbol(const QString &symbol, const QColor &color, qreal dpr)
{
    const int side = qRound(LayoutMetrics::iconButtonSize);
    // Every framed symbol is a square of the same logical size with its glyph centred, so icons of
    // different symbols line up.
    QPixmap frame(QSize(side, side) * dpr);
    frame.setDevicePixelRatio(dpr);
    frame.fill(Qt::transparent);
    const QPixmap glyph = tintedSymbol(symbol, color, dpr);
    const QSizeF glyphSize = glyph.deviceIndependentSize();
    QPainter painter(&frame);
    painter.drawPixmap(QPointF((side - glyphSize.width()) / 2, (side - glyphSize.height()) / 2), glyph);
    return frame;
}

QIcon actionIcon(const QString &symbol)
{
    const QPalette palette = QGuiApplication::palette();
    QIcon icon;
    // Pixmaps at ratios 1 and 2 let QIcon pick the sharper one on high-density screens; the
    // colours come from the application palette as it stands at this call.
    for (qreal dpr : {1.0, 2.0}) {
        icon.addPixmap(framedSymbol(symbol, ActionButtonStyle::secondaryColor(palette), dpr), QIcon::Normal);
        icon.addPixmap(framedSymbol(symbol, ActionButtonStyle::primaryColor(palette), dpr), QIcon::Active);
        icon.addPixmap(framedSymbol(symbol, palette.color(QPalette::Disabled, QPalette::WindowText), dpr),
                       QIcon::Disabled);
    }
    return icon;
}

ActionButton *makeActionIconButton(const QString &symbol, const QString &toolTip, QWidget *parent)
{
    auto *button = new ActionButton(parent);
    button->setSymbol(symbol);
    button->setToolTip(toolTip);
    // The tooltip doubles as the accessible name because a symbol button has no text.
    button->setAccessibleName(toolTip);
    return button;
}
