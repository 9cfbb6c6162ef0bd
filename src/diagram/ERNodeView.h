#pragma once

#include "database/TableSchema.h"
#include "ui/ThemeColors.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// The card of one table at a scale: a header band with an accent dot, the
// table name and the column count, then one row per column with its name and
// type. Lengths and font sizes are multiplied by the scale; the border, the
// row and header lines stay one point.
//
// The row lines are drawn inside the bottom of their rows, so the card is
// exactly headerHeight + rowHeight × n (times the scale) high and the middle
// of row i lies where the model anchors the edges of that column.
class ERNodeView {
public:
    static constexpr qreal cornerRadius = 6;
    static constexpr qreal padding = 10;
    static constexpr qreal headerSpacing = 7;
    static constexpr qreal headerDot = 6;
    static constexpr qreal shadowRadius = 10;
    static constexpr qreal shadowDrop = 4;
    // Texts whose font would be smaller than this many device pixels show
    // as bars of their length, in their colour; glyphs that small are no
    // more than a smudge.
    static constexpr qreal minGlyphPixels = 2;

    // `accent` colours the header dot and the table name; cards drawn away
    // from the interface thread are handed the colour read on it.
    ERNodeView(const TableSchema &table, qreal scale, QColor accent = ThemeColors::accent());

    // The type name as a card shows it ("character varying" → "varchar").
    static QString typeAbbreviation(const QString &dataType);
    // The colour of a column's name: orange for a primary key, then the
    // foreign-key colour, otherwise the ordinary column colour.
    static QColor nameColor(const ColumnSchema &column);
    static QColor primaryKeyColor();

    QSizeF size() const;
    // How far the shadow and the border reach beyond the card's rectangle.
    qreal overhang() const;
    // Paints the card with its top-left at `topLeft`; of its rows only those
    // that reach into `visible` (everything when it is empty).
    void paint(QPainter &painter, QPointF topLeft, const QRectF &visible = QRectF()) const;
    // Draws the frame of a card of the rectangle `card` at `scale`: its
    // shadow, background, header band with the dot in `accent`, and outline.
    static void paintFrame(QPainter &painter, const QRectF &card, qreal scale, QColor accent);

private:
    struct Rows {
        qsizetype first = 0;
        qsizetype end = 0; // one past the last
    };

    Rows rowsIn(const QRectF &card, const QRectF &visible) const;
    static void paintShadow(QPainter &painter, const QRectF &card, qreal scale);
    static void paintBorder(QPainter &painter, const QRectF &card, qreal scale);
    static void paintHeaderBand(QPainter &painter, const QRectF &card, qreal scale, QColor accent);
    void paintHeaderText(QPainter &painter, const QRectF &card) const;
    void paintRowLines(QPainter &painter, const QRectF &card, Rows rows) const;
    void paintRowText(QPainter &painter, const QRectF &card, Rows rows) const;

    const TableSchema &m_table;
    qreal m_scale;
    QColor m_accent;
};
