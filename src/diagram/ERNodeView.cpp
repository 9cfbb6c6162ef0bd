#include "diagram/ERNodeView.h"

#include "diagram/ERCardFrames.h"
#include "diagram/ERNode.h"
#include "ui/ThemeColors.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The monospaced system font at a size in device-independent pixels.
QFont monospaced(qreal pixelSize, QFont::Weight weight, const QPaintDevice *device)
{
    // Read from the platform once (the first card is drawn on the interface
    // thread); every font built from it is a copy of its own.
    static const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont font = system;
    const qreal dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    font.setPointSizeF(std::max(pixelSize, 0.5) * 72.0 / dpi);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// A text laid out in one font, ready to be drawn again and again.
struct ShapedText {
    QStaticText text;
    bool direct = false; // holds line breaks: drawn as a painter draws one line
};

// One of the card's fonts at one scale and pixel ratio, with what drawing a
// text in it needs. Shaping a text costs far more than drawing its glyphs,
// and the same names and types recur on many cards: the widths, the cut
// texts and the laid out texts are kept by text.
struct CardFont {
    static constexpr qsizetype maxTexts = 8192; // beyond this many, the kept texts start over

    QFont font;
    QFontMetricsF metrics;
    qreal size = 0;    // device-independent pixels
    qreal advance = 0; // of one character, for texts drawn as bars
    mutable QHash<QString, qreal> widths;
    mutable QHash<std::pair<QString, qreal>, QString> cut;
    mutable QHash<QString, ShapedText> shaped;

    qreal width(const QString &text) const
    {
        const auto kept = widths.constFind(text);
        if (kept != widths.cend())
            return *kept;
        if (widths.size() >= maxTexts)
            widths.clear();
        return *widths.insert(text, metrics.horizontalAdvance(text));
    }

    // `text` cut with an ellipsis to `available` points.
    QString elided(const QString &text, qreal available) const
    {
        const std::pair key(text, available);
        const auto kept = cut.constFind(key);
        if (kept != cut.cend())
            return *kept;
        if (cut.size() >= maxTexts)
            cut.clear();
        return *cut.insert(key, metrics.elidedText(text, Qt::ElideRight, available));
    }

    const ShapedText &shape(const QString &text) const
    {
        const auto kept = shaped.constFind(text);
        if (kept != shaped.cend())
            return *kept;
        if (shaped.size() >= maxTexts)
            shaped.clear();
        ShapedText laid;
        laid.direct = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
                   || c == QChar::ParagraphSeparator;
        });
        laid.text.setText(text);
        laid.text.setTextFormat(Qt::PlainText);
        return *shaped.insert(text, laid);
    }
};

CardFont cardFont(qreal size, QFont::Weight weight, const QPaintDevice *device)
{
    const QFont font = monospaced(size, weight, device);
    // Metrics of tiny fonts are rounded to whole pixels; take the advance from a large one.
    static const qreal advanceRatio =
        QFontMetricsF(monospaced(100, QFont::Normal, nullptr)).horizontalAdvance(QLatin1Char('0')) / 100;
    return CardFont{font, QFontMetricsF(font, device), size, advanceRatio * size, {}, {}, {}};
}

// The card's four fonts at one scale and pixel ratio, built once (cards are
// drawn many at a time at the same scale).
struct CardFonts {
    CardFont tableName;
    CardFont count;
    CardFont columnName;
    CardFont type;
};

const CardFonts &cardFonts(qreal scale, const QPaintDevice *device)
{
    // Per thread: cards are drawn on the interface thread and on the
    // canvas's workers, and a laid out text is not to be shared between
    // threads (drawing it moves its glyphs).
    thread_local qreal cachedScale = -1;
    thread_local qreal cachedDpi = -1;
    thread_local qreal cachedRatio = -1;
    thread_local std::optional<CardFonts> fonts;
    const qreal dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    if (!fonts || scale != cachedScale || dpi != cachedDpi || ratio != cachedRatio) {
        fonts.emplace(CardFonts{cardFont(12 * scale, QFont::Medium, device),
                                cardFont(10 * scale, QFont::Normal, device),
                                cardFont(11 * scale, QFont::Normal, device),
                                cardFont(10 * scale, QFont::Normal, device)});
        cachedScale = scale;
        cachedDpi = dpi;
        cachedRatio = ratio;
    }
    return *fonts;
}

// Where to ask the painter to draw a text that should show at `position`.
// The painter hands a text's place to the glyph rasteriser in 64ths of a
// device pixel, cut towards zero: a text at a negative device coordinate (as
// in a band drawn from a line that crosses the text) would land up to a 64th
// away from the same text at a positive one, and a baseline near half a pixel
// would round to another row. The place is moved down to its 64th, then a
// quarter of a 64th away from zero, where the cut gives that same 64th on
// either side of zero: the text then lands alike wherever the picture starts.
QPointF onGlyphGrid(const QPainter &painter, QPointF position)
{
    const QTransform &device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale)
        return position;
    const auto snap = [](qreal value) {
        const qreal step = std::floor(value * 64);
        return (step + (step < 0 ? -0.25 : 0.25)) / 64;
    };
    const QPointF exact = device.map(position);
    if (!(std::abs(exact.x()) < 1e7 && std::abs(exact.y()) < 1e7))
        return position; // beyond what the rasteriser's 64ths hold
    return device.inverted().map(QPointF(snap(exact.x()), snap(exact.y())));
}

// Texts of a card in one font: glyphs, or bars where the glyphs would be too
// small to be more than a smudge.
class CardText {
public:
    CardText(QPainter &painter, const CardFont &font)
        : m_painter(painter)
        , m_font(font)
    {
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        m_glyphs = font.size * dpr >= ERNodeView::minGlyphPixels;
    }

    qreal width(const QString &text) const
    {
        return m_glyphs ? m_font.width(text) : m_font.advance * qreal(text.size());
    }

    // Draws `text` from `left`, centred on the line at `middle`, cut with an
    // ellipsis to `available` points.
    void draw(const QString &text, qreal left, qreal middle, qreal available, const QColor &color) const
    {
        if (m_glyphs) {
            m_painter.setFont(m_font.font);
            m_painter.setPen(color);
            const QFontMetricsF &metrics = m_font.metrics;
            // Measuring is skipped when even the widest glyphs would fit.
            const QString shown = metrics.maxWidth() * qreal(text.size()) <= available
                                      ? text
                                      : m_font.elided(text, std::max(available, 0.0));
            const qreal baseline = middle + (metrics.ascent() - metrics.descent()) / 2;
            const ShapedText &shaped = m_font.shape(shown);
            if (shaped.direct)
                m_painter.drawText(onGlyphGrid(m_painter, QPointF(left, baseline)), shown);
            else
                m_painter.drawStaticText(onGlyphGrid(m_painter, QPointF(left, baseline - metrics.ascent())),
                                         shaped.text);
            return;
        }
        const qreal length = std::min(m_font.advance * qreal(text.size()), std::max(available, 0.0));
        if (length <= 0)
            return;
        // About the height of lower-case letters, and about as much ink as they have.
        const qreal height = m_font.size / 2;
        QColor ink = color;
        ink.setAlphaF(color.alphaF() / 2);
        m_painter.fillRect(QRectF(left, middle - height / 2, length, height), ink);
    }

private:
    QPainter &m_painter;
    const CardFont &m_font;
    bool m_glyphs = true;
};

// Secondary text on the dark card.
QColor secondaryText()
{
    return QColor(255, 255, 255, 140);
}

} // namespace

ERNodeView::ERNodeView(const TableSchema &table, qreal scale, QColor accent)
    : m_table(table)
    , m_scale(scale)
    , m_accent(accent)
{
}

QString ERNodeView::typeAbbreviation(const QString &dataType)
{
    static const QHash<QString, QString> abbreviations{
        {QStringLiteral("character varying"), QStringLiteral("varchar")},
        {QStringLiteral("integer"), QStringLiteral("int")},
        {QStringLiteral("bigint"), QStringLiteral("int8")},
        {QStringLiteral("smallint"), QStringLiteral("int2")},
        {QStringLiteral("boolean"), QStringLiteral("bool")},
        {QStringLiteral("timestamp without time zone"), QStringLiteral("timestamp")},
        {QStringLiteral("timestamp with time zone"), QStringLiteral("timestamptz")},
        {QStringLiteral("double precision"), QStringLiteral("float8")},
    };
    return abbreviations.value(dataType, dataType);
}

QColor ERNodeView::primaryKeyColor()
{
    return QColor(255, 149, 0);
}

QColor ERNodeView::nameColor(const ColumnSchema &column)
{
    if (column.isPrimaryKey)
        return primaryKeyColor();
    if (column.foreignKey)
        return ThemeColors::foreignKeyText();
    return ThemeColors::columnText();
}

QSizeF ERNodeView::size() const
{
    return QSizeF(ERNode::width * m_scale,
                  (ERNode::headerHeight + ERNode::rowHeight * qreal(m_table.columns.size())) * m_scale);
}

qreal ERNodeView::overhang() const
{
    return shadowRadius * m_scale + shadowDrop * m_scale + 1;
}

ERNodeView::Rows ERNodeView::rowsIn(const QRectF &card, const QRectF &visible) const
{
    const qsizetype count = m_table.columns.size();
    if (visible.isEmpty())
        return {0, count};
    const qreal rowHeight = ERNode::rowHeight * m_scale;
    const qreal top = card.top() + ERNode::headerHeight * m_scale;
    const qreal first = std::floor((visible.top() - top) / rowHeight);
    const qreal last = std::floor((visible.bottom() - top) / rowHeight);
    if (!std::isfinite(first) || !std::isfinite(last))
        return {0, count};
    return {qsizetype(std::clamp<qreal>(first, 0, qreal(count))),
            qsizetype(std::clamp<qreal>(last + 1, 0, qreal(count)))};
}

void ERNodeView::paint(QPainter &painter, QPointF topLeft, const QRectF &visible) const
{
    const QRectF card(topLeft, size());
    const Rows rows = rowsIn(card, visible);
    painter.save();
    if (!ERCardFrames::forThisThread().draw(painter, card, m_scale, m_accent, visible))
        paintFrame(painter, card, m_scale, m_accent);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // White over the white outline: the same whichever is drawn first.
    paintRowLines(painter, card, rows);
    // The header's texts stay within the header band.
    const QRectF header(card.left(), card.top(), card.width(), ERNode::headerHeight * m_scale);
    if (visible.isEmpty() || header.intersects(visible))
        paintHeaderText(painter, card);
    paintRowText(painter, card, rows);
    painter.restore();
}

void ERNodeView::paintFrame(QPainter &painter, const QRectF &card, qreal scale, QColor accent)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintShadow(painter, card, scale);
    const qreal radius = cornerRadius * scale;
    QPainterPath outline;
    outline.addRoundedRect(card, radius, radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeColors::cardBackground());
    painter.drawPath(outline);
    paintHeaderBand(painter, card, scale, accent);
    paintBorder(painter, card, scale);
    painter.restore();
}

void ERNodeView::paintBorder(QPainter &painter, const QRectF &card, qreal scale)
{
    // A 1-point line centred on the outline, filled as the ring between the
    // outline widened and narrowed by half a point (cheaper than a stroke).
    const qreal r = cornerRadius * scale;
    const qreal half = 0.5;
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRoundedRect(card.adjusted(-half, -half, half, half), r + half, r + half);
    const QRectF inner = card.adjusted(half, half, -half, -half);
    if (inner.isValid())
        ring.addRoundedRect(inner, std::max(r - half, 0.0), std::max(r - half, 0.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Qt::white, 0.11));
    painter.drawPath(ring);
}

void ERNodeView::paintShadow(QPainter &painter, const QRectF &card, qreal scale)
{
    // Black at 0.5 opacity under the card, moved down, fading out linearly
    // over the shadow radius: four edge strips with linear gradients and four
    // corners with radial ones. The opaque card covers the inner part.
    const qreal reach = shadowRadius * scale;
    const qreal r = cornerRadius * scale;
    const QRectF shadow = card.translated(0, shadowDrop * scale);
    const QColor dark = QColor::fromRgbF(0, 0, 0, 0.5f);
    const QColor clear = QColor::fromRgbF(0, 0, 0, 0);
    if (reach <= 0)
        return;
    // Pixel-snapped fills meet without seams.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);

    const auto strip = [&](const QRectF &area, QPointF from, QPointF to) {
        QLinearGradient gradient(from, to);
        gradient.setColorAt(0, dark);
        gradient.setColorAt(1, clear);
        painter.fillRect(area, gradient);
    };
    const qreal innerTop = shadow.top() + r;
    const qreal innerBottom = shadow.bottom() - r;
    const qreal innerLeft = shadow.left() + r;
    const qreal innerRight = shadow.right() - r;
    if (innerBottom > innerTop) {
        strip(QRectF(shadow.left() - reach, innerTop, reach, innerBottom - innerTop), QPointF(shadow.left(), 0),
              QPointF(shadow.left() - reach, 0));
        strip(QRectF(shadow.right(), innerTop, reach, innerBottom - innerTop), QPointF(shadow.right(), 0),
              QPointF(shadow.right() + reach, 0));
    }
    if (innerRight > innerLeft) {
        strip(QRectF(innerLeft, shadow.top() - reach, innerRight - innerLeft, card.top() - shadow.top() + reach),
              QPointF(0, shadow.top()), QPointF(0, shadow.top() - reach));
        strip(QRectF(innerLeft, card.bottom(), innerRight - innerLeft, shadow.bottom() + reach - card.bottom()),
              QPointF(0, shadow.bottom()), QPointF(0, shadow.bottom() + reach));
    }
    const auto corner = [&](QPointF centre, QRectF area) {
        QRadialGradient gradient(centre, r + reach);
        gradient.setColorAt(r / (r + reach), dark);
        gradient.setColorAt(1, clear);
        painter.fillRect(area, gradient);
    };
    const qreal side = r + reach;
    corner(QPointF(innerLeft, innerTop), QRectF(innerLeft - side, innerTop - side, side, side));
    corner(QPointF(innerRight, innerTop), QRectF(innerRight, innerTop - side, side, side));
    corner(QPointF(innerLeft, innerBottom), QRectF(innerLeft - side, innerBottom, side, side));
    corner(QPointF(innerRight, innerBottom), QRectF(innerRight, innerBottom, side, side));
    painter.restore();
}

void ERNodeView::paintHeaderBand(QPainter &painter, const QRectF &card, qreal scale, QColor accent)
{
    const qreal s = scale;
    const QRectF header(card.left(), card.top(), card.width(), ERNode::headerHeight * s);
    // The band within the card's rounded top corners.
    const qreal r = std::min(cornerRadius * s, header.height());
    QPainterPath band(QPointF(header.left(), header.bottom()));
    band.lineTo(header.left(), header.top() + r);
    band.arcTo(QRectF(header.left(), header.top(), 2 * r, 2 * r), 180, -90);
    band.lineTo(header.right() - r, header.top());
    band.arcTo(QRectF(header.right() - 2 * r, header.top(), 2 * r, 2 * r), 90, -90);
    band.lineTo(header.bottomRight());
    band.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(ThemeColors::cardHeader(), 0.7));
    painter.drawPath(band);
    const qreal dot = headerDot * s;
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawEllipse(QRectF(header.left() + padding * s, header.center().y() - dot / 2, dot, dot));
    painter.fillRect(QRectF(header.left(), header.bottom() - 1, header.width(), 1), withAlpha(Qt::white, 0.06));
}

void ERNodeView::paintHeaderText(QPainter &painter, const QRectF &card) const
{
    const qreal s = m_scale;
    const QRectF header(card.left(), card.top(), card.width(), ERNode::headerHeight * s);
    const CardFonts &fonts = cardFonts(s, painter.device());
    const CardText countText(painter, fonts.count);
    const QString count = QString::number(m_table.columns.size());
    const qreal countWidth = countText.width(count);
    const qreal right = header.right() - padding * s;
    countText.draw(count, right - countWidth, header.center().y(), countWidth, secondaryText());

    const qreal nameLeft = header.left() + padding * s + headerDot * s + headerSpacing * s;
    const qreal available = right - countWidth - headerSpacing * s - nameLeft;
    CardText(painter, fonts.tableName)
        .draw(m_table.name, nameLeft, header.center().y(), available, m_accent);
}

void ERNodeView::paintRowLines(QPainter &painter, const QRectF &card, Rows rows) const
{
    const qreal rowHeight = ERNode::rowHeight * m_scale;
    const QColor line = withAlpha(Qt::white, 0.05);
    const QString lastName = m_table.columns.isEmpty() ? QString() : m_table.columns.last().name;
    const qreal top = card.top() + ERNode::headerHeight * m_scale;
    for (qsizetype i = rows.first; i < rows.end; ++i) {
        if (m_table.columns.at(i).name != lastName)
            painter.fillRect(QRectF(card.left(), top + rowHeight * qreal(i + 1) - 1, card.width(), 1), line);
    }
}

void ERNodeView::paintRowText(QPainter &painter, const QRectF &card, Rows rows) const
{
    const qreal s = m_scale;
    const qreal rowHeight = ERNode::rowHeight * s;
    const CardFonts &fonts = cardFonts(s, painter.device());
    const CardText nameText(painter, fonts.columnName);
    const CardText typeText(painter, fonts.type);
    const qreal left = card.left() + padding * s;
    const qreal right = card.right() - padding * s;
    const qreal top = card.top() + ERNode::headerHeight * s;
    for (qsizetype i = rows.first; i < rows.end; ++i) {
        const ColumnSchema &column = m_table.columns.at(i);
        const QString type = typeAbbreviation(column.dataType);
        const qreal typeWidth = typeText.width(type);
        const qreal middle = top + rowHeight * qreal(i) + rowHeight / 2;
        typeText.draw(type, right - typeWidth, middle, typeWidth, ThemeColors::typeText());
        nameText.draw(column.name, left, middle, right - typeWidth - padding * s - left, nameColor(column));
    }
}
