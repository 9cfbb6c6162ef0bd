#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <array>
#include <vector>

class ERDiagramViewModel;
class QPainter;

// The foreign-key edges: a dashed cubic curve from the source column's anchor
// to the target column's anchor, leaving and entering the cards
// horizontally, with a dot on each end. Line width and dots are not scaled.
//
// The dashes are cut from the flattened curve here (4 on, 4 off from the
// start, by length along the curve), only those in view, and drawn together
// as straight segments with flat ends; the end dots are blitted from pictures
// rendered per quarter-pixel position. All curves are drawn before all dots.
class EREdgeLayer {
public:
    static constexpr qreal lineWidth = 1.5;
    static constexpr qreal dash = 4;
    static constexpr qreal dotDiameter = 7;
    static constexpr qreal lineOpacity = 0.55;
    static constexpr qreal minControlDistance = 50;

    struct ControlPoints {
        QPointF first;
        QPointF second;
    };

    // Control points of the curve from a to b (viewport coordinates).
    static ControlPoints controlPoints(QPointF a, QPointF b);
    static QPainterPath edgePath(QPointF a, QPointF b);
    // The dashes of the curve from a to b, as far as they lie in `visible`
    // widened by the line width, as straight segments (a dash that spans a
    // bend of the flattened curve gives one segment per side of the bend).
    // The work is bounded by the visible part, however long the curve.
    static void appendDashes(std::vector<QLineF> &dashes, QPointF a, QPointF b, const QRectF &visible);

    // Draws every edge of the model at the given scale and offset, skipping
    // those that lie wholly outside `visible`.
    void drawEdges(QPainter &painter, const ERDiagramViewModel &model, qreal scale, QPointF offset,
                   const QRectF &visible);

private:
    static constexpr int dotPhases = 4;

    void drawDot(QPainter &painter, QPointF centre);

    std::array<QImage, dotPhases * dotPhases> m_dots;
    QColor m_dotColor;
    qreal m_devicePixelRatio = -1;
};
