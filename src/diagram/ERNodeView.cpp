#include "diagram/ERNodeView.h"

#include "diagram/ERNode.h"
#include "ui/ThemeColors.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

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
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const qreal dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    font.setPointSizeF(std::max(pixelSize, 0.5) * 72.0 / dpi);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The card's four fonts and their metrics at one scale, built once per scale
// (cards are drawn many at a time at the same scale).
struct CardFonts {
    QFont tableName;
    QFont count;
    QFont columnName;
    QFont type;
    QFontMetricsF tableNameMetrics;
    QFontMetricsF countMetrics;
    QFontMetricsF columnNameMetrics;
    QFontMetricsF typeMetrics;
};

const CardFonts &cardFonts(qreal scale, const QPaintDevice *device)
{
    static qreal cachedScale = -1;
    static qreal cachedDpi = -1;
    static std::optional<CardFonts> fonts;
    const qreal dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    if (!fonts || scale != cachedScale || dpi != cachedDpi) {
        const QFont tableName = monospaced(12 * scale, QFont::Medium, device);
        const QFont count = monospaced(10 * scale, QFont::Normal, device);
        const QFont columnName = monospaced(11 * scale, QFont::Normal, device);
        const QFont type = monospaced(10 * scale, QFont::Normal, device);
        fonts.emplace(CardFonts{tableName, count, columnName, type, QFontMetricsF(tableName, device),
                                QFontMetricsF(count, device), QFontMetricsF(columnName, device),
                                QFontMetricsF(type, device)});
        cachedScale = scale;
        cachedDpi = dpi;
    }
    return *fonts;
}

// The text as it fits into `available` points, cut with an ellipsis if need
// be; measuring is skipped when even the widest glyphs would fit.
QString fitted(const QString &text, const QFontMetricsF &metrics, qreal available)
{
    if (metrics.maxWidth() * qreal(text.size()) <= available)
        return text;
    return metrics.elidedText(text, Qt::ElideRight, std::max(available, 0.0));
}

// Secondary text on the dark card.
QColor secondaryText()
{
    return QColor(255, 255, 255, 140);
}

} // namespace

ERNodeView::ERNodeView(const TableSchema &table, qreal scale)
    : m_table(table)
    , m_scale(scale)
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

bool ERNodeView::showsText(qreal scale)
{
    return 11 * scale >= minReadableFontSize;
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

void ERNodeView::paint(QPainter &painter, QPointF topLeft) const
{
    paintFrame(painter, topLeft);
    paintText(painter, topLeft);
}

void ERNodeView::paintFrame(QPainter &painter, QPointF topLeft) const
{
    const QRectF card(topLeft, size());
    const qreal radius = cornerRadius * m_scale;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintShadow(painter, card);

    QPainterPath outline;
    outline.addRoundedRect(card, radius, radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeColors::cardBackground());
    painter.drawPath(outline);

    painter.save();
    painter.setClipPath(outline, Qt::IntersectClip);
    paintHeaderBand(painter, card);
    paintRowLines(painter, card);
    painter.restore();

    paintBorder(painter, card);
    painter.restore();
}

void ERNodeView::paintText(QPainter &painter, QPointF topLeft) const
{
    if (!showsText(m_scale))
        return;
    const QRectF card(topLeft, size());
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    paintHeaderText(painter, card);
    paintRowText(painter, card);
    painter.restore();
}

void ERNodeView::paintBorder(QPainter &painter, const QRectF &card) const
{
    // A 1-point line centred on the outline: straight sides as thin fills,
    // corners as quarter arcs (cheaper than stroking the whole outline).
    const QColor color = withAlpha(Qt::white, 0.11);
    const qreal r = cornerRadius * m_scale;
    const qreal half = 0.5;
    painter.fillRect(QRectF(card.left() + r, card.top() - half, card.width() - 2 * r, 1), color);
    painter.fillRect(QRectF(card.left() + r, card.bottom() - half, card.width() - 2 * r, 1), color);
    painter.fillRect(QRectF(card.left() - half, card.top() + r, 1, card.height() - 2 * r), color);
    painter.fillRect(QRectF(card.right() - half, card.top() + r, 1, card.height() - 2 * r), color);
    painter.setPen(QPen(color, 1, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    const qreal d = 2 * r;
    painter.drawArc(QRectF(card.left(), card.top(), d, d), 90 * 16, 90 * 16);
    painter.drawArc(QRectF(card.right() - d, card.top(), d, d), 0, 90 * 16);
    painter.drawArc(QRectF(card.left(), card.bottom() - d, d, d), 180 * 16, 90 * 16);
    painter.drawArc(QRectF(card.right() - d, card.bottom() - d, d, d), 270 * 16, 90 * 16);
}

void ERNodeView::paintShadow(QPainter &painter, const QRectF &card) const
{
    // Black at 0.5 opacity under the card, moved down, fading out linearly
    // over the shadow radius: four edge strips with linear gradients and four
    // corners with radial ones. The opaque card covers the inner part.
    const qreal reach = shadowRadius * m_scale;
    const qreal r = cornerRadius * m_scale;
    const QRectF shadow = card.translated(0, shadowDrop * m_scale);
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

void ERNodeView::paintHeaderBand(QPainter &painter, const QRectF &card) const
{
    const qreal s = m_scale;
    const QRectF header(card.left(), card.top(), card.width(), ERNode::headerHeight * s);
    painter.fillRect(header, withAlpha(ThemeColors::cardHeader(), 0.7));
    const qreal dot = headerDot * s;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeColors::accent());
    painter.drawEllipse(QRectF(header.left() + padding * s, header.center().y() - dot / 2, dot, dot));
    painter.fillRect(QRectF(header.left(), header.bottom() - 1, header.width(), 1), withAlpha(Qt::white, 0.06));
}

void ERNodeView::paintHeaderText(QPainter &painter, const QRectF &card) const
{
    const qreal s = m_scale;
    const QRectF header(card.left(), card.top(), card.width(), ERNode::headerHeight * s);
    const CardFonts &fonts = cardFonts(s, painter.device());
    const QFont &countFont = fonts.count;
    const QFontMetricsF &countMetrics = fonts.countMetrics;
    const QString count = QString::number(m_table.columns.size());
    const qreal countWidth = countMetrics.horizontalAdvance(count);
    const qreal right = header.right() - padding * s;
    painter.setFont(countFont);
    painter.setPen(secondaryText());
    painter.drawText(
        QPointF(right - countWidth, header.center().y() + (countMetrics.ascent() - countMetrics.descent()) / 2),
        count);

    const QFont &nameFont = fonts.tableName;
    const QFontMetricsF &nameMetrics = fonts.tableNameMetrics;
    const qreal nameLeft = header.left() + padding * s + headerDot * s + headerSpacing * s;
    const qreal available = right - countWidth - headerSpacing * s - nameLeft;
    painter.setFont(nameFont);
    painter.setPen(ThemeColors::accent());
    painter.drawText(QPointF(nameLeft, header.center().y() + (nameMetrics.ascent() - nameMetrics.descent()) / 2),
                     fitted(m_table.name, nameMetrics, available));
}

void ERNodeView::paintRowLines(QPainter &painter, const QRectF &card) const
{
    const qreal rowHeight = ERNode::rowHeight * m_scale;
    const QColor line = withAlpha(Qt::white, 0.05);
    const QString lastName = m_table.columns.isEmpty() ? QString() : m_table.columns.last().name;
    qreal top = card.top() + ERNode::headerHeight * m_scale;
    for (const ColumnSchema &column : m_table.columns) {
        if (column.name != lastName)
            painter.fillRect(QRectF(card.left(), top + rowHeight - 1, card.width(), 1), line);
        top += rowHeight;
    }
}

void ERNodeView::paintRowText(QPainter &painter, const QRectF &card) const
{
    const qreal s = m_scale;
    const qreal rowHeight = ERNode::rowHeight * s;
    const CardFonts &fonts = cardFonts(s, painter.device());
    const QFont &nameFont = fonts.columnName;
    const QFont &typeFont = fonts.type;
    const QFontMetricsF &nameMetrics = fonts.columnNameMetrics;
    const QFontMetricsF &typeMetrics = fonts.typeMetrics;
    const qreal left = card.left() + padding * s;
    const qreal right = card.right() - padding * s;
    qreal top = card.top() + ERNode::headerHeight * s;
    for (const ColumnSchema &column : m_table.columns) {
        const QString type = typeAbbreviation(column.dataType);
        const qreal typeWidth = typeMetrics.horizontalAdvance(type);
        const qreal middle = top + rowHeight / 2;
        painter.setFont(typeFont);
        painter.setPen(ThemeColors::typeText());
        painter.drawText(QPointF(right - typeWidth, middle + (typeMetrics.ascent() - typeMetrics.descent()) / 2), type);
        const qreal available = right - typeWidth - padding * s - left;
        painter.setFont(nameFont);
        painter.setPen(nameColor(column));
        painter.drawText(QPointF(left, middle + (nameMetrics.ascent() - nameMetrics.descent()) / 2),
                         fitted(column.name, nameMetrics, available));
        top += rowHeight;
    }
}
