#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtGlobal>

// One table on the diagram, at its top-left corner in diagram coordinates
// (unscaled points, y growing downwards). Identified by its table name.
struct ERNode {
    static constexpr qreal width = 240;
    static constexpr qreal headerHeight = 38;
    static constexpr qreal rowHeight = 26;
    static constexpr qreal minHeight = 60;

    QString tableName;
    QPointF position;
    qint64 columnCount = 0;

    // max(minHeight, headerHeight + rowHeight × columnCount).
    static qreal heightFor(qint64 columnCount);
    qreal height() const { return heightFor(columnCount); }
    QRectF rect() const { return QRectF(position, QSizeF(width, height())); }
    const QString &id() const { return tableName; }

    friend bool operator==(const ERNode &, const ERNode &) = default;
};
