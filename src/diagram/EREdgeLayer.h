#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <array>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

// The foreign-key edges: a dashed cubic curve from the source column's anchor
// to the target column's anchor, leaving and entering the cards
// horizontally, with a dot on each end. Line width and dots are not scaled.
//
// The dashes are cut from the flattened curve here (4 on, 4 off from the
// start, by length along the flattened curve), only those in view, and drawn
// together as straight segments with flat ends; the end dots are blitted from
// pictures rendered per quarter-pixel position. All curves are drawn before
// all dots. The flattened curves of one scale are kept, relative to their
// start, while their endpoints stay: panning and drawing the view in parts
// reuse them, and a curve keeps its dashes wherever it is shown.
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
    // The curve from (0, 0) to `span` as a polyline from (0, 0) to `span`
    // that keeps within a tenth of a point of it.
    static std::vector<QPointF> flatten(QPointF span);
    // The dashes of the polyline `points` moved to `start`, as far as they
    // lie in `visible` widened by the line width, as straight segments (a
    // dash that spans a bend of the polyline gives one segment per side of
    // the bend). `lengths` holds the length along the polyline at each point.
    // The work is bounded by the visible part, however long the curve.
    static void appendDashes(std::vector<QLineF> &dashes, QPointF start, const std::vector<QPointF> &points,
                             const std::vector<qreal> &lengths, const QRectF &visible);

    using Endpoints = std::pair<QPointF, QPointF>;

    // Draws every edge (its endpoints in diagram coordinates, by edge index;
    // nothing for an edge that is not drawn) at the given scale and offset in
    // `accent`, skipping those that lie wholly outside `visible`; of the
    // edges in `only` (ascending indexes) when it is given. Dashes that lie
    // wholly within one of `hidden` (what is drawn over the edges opaquely)
    // are left out.
    void drawEdges(QPainter &painter, const std::vector<std::optional<Endpoints>> &endpoints, qreal scale,
                   QPointF offset, const QRectF &visible, QColor accent, const std::vector<int> *only = nullptr,
                   const std::vector<QRectF> *hidden = nullptr);
    qsizetype memoryBytes() const;

private:
    static constexpr int dotPhases = 4;

    // The flattened curve of one edge at the kept scale, relative to its start.
    struct Curve {
        QPointF from; // the diagram endpoints it was made for
        QPointF to;
        std::vector<QPointF> points;
        std::vector<qreal> lengths;
        QRectF bounds; // of the points
    };

    static void flattenPart(std::vector<QPointF> &points, QPointF p0, QPointF p1, QPointF p2, QPointF p3,
                            int depth);
    const Curve &curve(qsizetype index, QPointF from, QPointF to);

    void drawDot(QPainter &painter, QPointF centre, QColor color);

    std::vector<Curve> m_curves; // by edge index
    std::vector<QLineF> m_dashes; // of the edges being drawn; kept for their room
    std::vector<QPointF> m_ends;
    qreal m_curveScale = -1;
    std::array<QImage, dotPhases * dotPhases> m_dots;
    QColor m_dotColor;
    qreal m_devicePixelRatio = -1;
};
