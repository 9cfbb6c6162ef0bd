#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>

class QPainter;

// The canvas's dotted background: dots of diameter 2 every 24 points of the
// diagram, never closer than 16 points, moving with the pan offset.
//
// A row of dots is rendered once into a strip image per fraction of a pixel
// (in eighths) at which rows start, and each row blits its strip; the x
// positions in a strip are exact. Strips are kept while spacing, horizontal
// position and width stay the same.
class CanvasGridBackground {
public:
    static constexpr qreal baseSpacing = 24;
    static constexpr qreal minSpacing = 16;
    static constexpr qreal dotDiameter = 2;
    static constexpr qreal dotOpacity = 0.08;

    static qreal spacing(qreal scale);
    // Position of the first dot along one axis: offset mod spacing, made positive.
    static qreal firstDot(qreal offset, qreal spacing);

    void drawDots(QPainter &painter, const QRectF &area, qreal scale, QPointF offset);
    qsizetype memoryBytes() const;

private:
    static constexpr int rowPhases = 8;

    const QImage &strip(int phase);

    std::array<QImage, rowPhases> m_strips;
    qreal m_stripSpacing = -1;
    qreal m_stripX0 = -1;
    qreal m_stripWidth = -1;
    qreal m_devicePixelRatio = -1;
    int m_margin = 1;
};
