#pragma once

#include "database/TableSchema.h"

#include <QColor>
#include <QPointF>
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
    // Below this size of the column font the card is drawn without text.
    static constexpr qreal minReadableFontSize = 5;

    ERNodeView(const TableSchema &table, qreal scale);

    // The type name as a card shows it ("character varying" → "varchar").
    static QString typeAbbreviation(const QString &dataType);
    // The colour of a column's name: orange for a primary key, then the
    // foreign-key colour, otherwise the ordinary column colour.
    static QColor nameColor(const ColumnSchema &column);
    static QColor primaryKeyColor();
    static bool showsText(qreal scale);

    QSizeF size() const;
    // How far the shadow and the border reach beyond the card's rectangle.
    qreal overhang() const;
    // Paints the whole card with its top-left at `topLeft`.
    void paint(QPainter &painter, QPointF topLeft) const;
    // Everything but the texts: shadow, body, header band and dot, row lines,
    // border. Alike for all tables with the same number of columns (column
    // names are unique within a table).
    void paintFrame(QPainter &painter, QPointF topLeft) const;
    // The table name, the column count and the columns' names and types,
    // when the scale makes them readable.
    void paintText(QPainter &painter, QPointF topLeft) const;

private:
    void paintShadow(QPainter &painter, const QRectF &card) const;
    void paintBorder(QPainter &painter, const QRectF &card) const;
    void paintHeaderBand(QPainter &painter, const QRectF &card) const;
    void paintHeaderText(QPainter &painter, const QRectF &card) const;
    void paintRowLines(QPainter &painter, const QRectF &card) const;
    void paintRowText(QPainter &painter, const QRectF &card) const;

    const TableSchema &m_table;
    qreal m_scale;
};
