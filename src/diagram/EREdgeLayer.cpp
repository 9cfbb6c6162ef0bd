/*
 * Draws foreign-key edges as dashed cubic curves with a dot at each visible end, in viewport
 * coordinates. Each edge's curve is flattened into a polyline relative to its start, with
 * cumulative lengths and bounds, and cached by edge index. It is reused while the scale and the
 * edge's diagram endpoints stay the same, so panning never reflattens. Per draw, dashes inside the
 * visible area go into reused buffers and are filled as thin quadrilaterals; dots are blitted from
 * small pictures kept per sub-pixel phase, colour and pixel ratio.
 */
#include "diagram/EREdgeLayer.h"


#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

qreal length(QPointF v)
{
    return std::sqrt(v.x() * v.x() + v.y() * v.y());
}

// The part of the segment p–q inside `area`, as a range of the segment's
// parameter (0 at p, 1 at q), or nothing when it misses the area.
std::optional<std::pair<qreal, qreal>> clippedRange(QPointF p, QPointF q, const QRectF &area)
{
    qreal low = 0;
    qreal high = 1;
    // Each axis narrows [low, high] to the parameters where that coordinate lies within [min,
    // max]; a segment parallel to the axis is kept or dropped on its start alone. Example: (0,
    // 0)–(10, 0) against x in [2, 5] gives (0.2, 0.5).
    const auto clip = [&low, &high](qreal start, qreal delta, qreal min, qreal max) {
        if (delta == 0)
            return start >= min && start <= max;
        qreal t0 = (min - start) / delta;
        qreal t1 = (max - start) / delta;
        if (t0 > t1)
            std::swap(t0, t1);
        low = std::max(low, t0);
        high = std::min(high, t1);
        return low <= high;
    };
    if (!clip(p.x(), q.x() - p.x(), area.left(), area.right())
        || !clip(p.y(), q.y() - p.y(), area.top(), area.bottom()))
        return std::nullopt;
    return std::pair{low, high};
}

} // namespace

// Tangents are horizontal and point along the direction of travel, reaching half the horizontal
// gap but at least minControlDistance. Example: (0, 0) to (200, 50) gives d = 100, unless
// minControlDistance is larger, and controls (100, 0) and (100, 50).
EREdgeLayer::ControlPoints EREdgeLayer::controlPoints(QPointF a, QPointF b)
{
    const qreal d = std::max(std::abs(b.x() - a.x()) * 0.5, minControlDistance);
    if (a.x() <= b.x())
        return {QPointF(a.x() + d, a.y()), QPointF(b.x() - d, b.y())};
    return {QPointF(a.x() - d, a.y()), QPointF(b.x() + d, b.y())};
}

QPainterPath EREdgeLayer::edgePath(QPointF a, QPointF b)
{
    const ControlPoints control = controlPoints(a, b);
    QPainterPath path(a);
    path.cubicTo(control.first, control.second, b);
    return path;
}

// A non-finite span or control leaves only the origin, so the curve has no chords and draws no
// dashes.
std::vector<QPointF> EREdgeLayer::flatten(QPointF span)
{
    std::vector<QPointF> points{QPointF(0, 0)};
    const ControlPoints control = controlPoints(QPointF(0, 0), span);
    if (!std::isfinite(span.x()) || !std::isfinite(span.y()) || !std::isfinite(control.first.x())
        || !std::isfinite(control.second.x()))
        return points;
    flattenPart(points, QPointF(0, 0), control.first, control.second, span, 0);
    return points;
}

void EREdgeLayer::flattenPart(std::vector<QPointF> &points, QPointF p0, QPointF p1, QPointF p2, QPointF p3,
                              int depth)
{
    // Flat enough when both control points lie within a tenth of a point of
    // the chord: the curve lies in their hull.
    constexpr qreal tolerance = 0.1;
    // Caps the recursion, so a curve has at most 2^16 chords.
    constexpr int maxDepth = 16;
    const QPointF chord = p3 - p0;
    const qreal chordSquared = QPointF::dotProduct(chord, chord);
    const auto near = [&](QPointF p) {
        const QPointF d = p - p0;
        const qreal t = chordSquared > 0 ? std::clamp(QPointF::dotProduct(d, chord) / chordSquared, 0.0, 1.0) : 0;
        const QPointF away = d - chord * t;
        return QPointF::dotProduct(away, away) <= tolerance * tolerance;
    };
    if (depth >= maxDepth || (near(p1) && near(p2))) {
        points.push_back(p3);
        return;
    }
    // Splits at t = 1/2 by repeated midpoints; the left half is flattened first and each call
    // appends only its end point, so the points run in order from start to end.
    const QPointF p01 = (p0 + p1) / 2;
    const QPointF p12 = (p1 + p2) / 2;
    const QPointF p23 = (p2 + p3) / 2;
    const QPointF p012 = (p01 + p12) / 2;
    const QPointF p123 = (p12 + p23) / 2;
    const QPointF middle = (p012 + p123) / 2;
    flattenPart(points, p0, p01, p012, middle, depth + 1);
    flattenPart(points, middle, p123, p23, p3, depth + 1);
}

// Works relative to the curve's start: the visible area, widened by the line width, is moved by
// −start instead of moving every point.
void EREdgeLayer::appendDashes(std::vector<QLineF> &dashes, QPointF start, const std::vector<QPointF> &points,
                               const std::vector<qreal> &lengths, const QRectF &visible)
{
    const qreal period = 2 * dash;
    const QRectF area = visible.adjusted(-lineWidth, -lineWidth, lineWidth, lineWidth).translated(-start);
    // No chord has more of its length inside the area than the area's diagonal.
    const int dashesPerChord = int(std::ceil(length(QPointF(area.width(), area.height())) / period)) + 2;
    for (size_t i = 1; i < points.size(); ++i) {
        const QPointF p = points[i - 1];
        const QPointF q = points[i];
        // Most chords of a long curve lie wholly above or below a band.
        if ((p.y() < area.top() && q.y() < area.top()) || (p.y() > area.bottom() && q.y() > area.bottom()))
            continue;
        const qreal chord = lengths[i] - lengths[i - 1];
        // Zero-length chords are skipped, as direction divides by the chord.
        const auto inside = chord > 0 ? clippedRange(p, q, area) : std::nullopt;
        if (!inside)
            continue;
        const QPointF direction = (q - p) / chord;
        const qreal from = inside->first * chord;
        const qreal to = inside->second * chord;
        // Dashes start at multiples of the period from the start of the curve;
        // `phase` is how far into its period the chord begins. Only the dashes
        // that reach into the area are cut, however long the chord.
        const qreal phase = std::fmod(lengths[i - 1], period);
        // Example with a dash of 5, so a period of 10: a chord beginning at length 23 has phase 3;
        // from = 0 gives first = 0 and a dash starting at −3, cut to [0, 2], which continues the
        // dash begun at length 20 on the previous chord.
        const qreal first = std::floor((from + phase) / period);
        for (int k = 0; k < dashesPerChord; ++k) {
            const qreal dashStart = (first + k) * period - phase;
            if (!(dashStart < to))
                break;
            const qreal dashFrom = std::max(dashStart, from);
            const qreal dashTo = std::min(dashStart + dash, to);
            if (dashTo > dashFrom)
                dashes.emplace_back(start + p + direction * dashFrom, start + p + direction * dashTo);
        }
    }
}

// A hit is judged on the diagram endpoints, since the flattened shape depends only on (to − from)
// × scale and the scale is fixed while the cache lives. An empty point list marks an unfilled
// slot; a filled one holds at least the origin, and bounds include it as they start at 0.
const EREdgeLayer::Curve &EREdgeLayer::curve(qsizetype index, QPointF from, QPointF to)
{
    Curve &curve = m_curves[size_t(index)];
    if (!curve.points.empty() && curve.from.x() == from.x() && curve.from.y() == from.y()
        && curve.to.x() == to.x() && curve.to.y() == to.y())
        return curve;
    curve.from = from;
    curve.to = to;
    curve.points = flatten((to - from) * m_curveScale);
    curve.lengths.assign(curve.points.size(), 0);
    qreal left = 0;
    qreal right = 0;
    qreal top = 0;
    qreal bottom = 0;
    for (size_t i = 1; i < curve.points.size(); ++i) {
        const QPointF p = curve.points[i];
        curve.lengths[i] = curve.lengths[i - 1] + length(p - curve.points[i - 1]);
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    curve.bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    return curve;
}

// Curves are cached by index, so edgeEnds must keep the same order between calls; a change of
// scale or count empties the cache. `only` limits drawing to listed indices, ignoring any out of
// range, and `hidden` drops dashes lying wholly inside any of its rectangles.
void EREdgeLayer::drawEdges(QPainter &painter, const std::vector<std::optional<Endpoints>> &edgeEnds, qreal scale,
                            QPointF offset, const QRectF &visible, QColor accent, const std::vector<int> *only,
                            const std::vector<QRectF> *hidden)
{
    if (scale != m_curveScale || m_curves.size() != edgeEnds.size()) {
        m_curves.assign(edgeEnds.size(), Curve());
        m_curveScale = scale;
    }
    // The dots and the line reach a little beyond the curve.
    const qreal reach = dotDiameter / 2 + lineWidth;
    const QRectF area = visible.adjusted(-reach, -reach, reach, reach);
    std::vector<QLineF> &dashes = m_dashes;
    std::vector<QPointF> &dots = m_ends;
    dashes.clear();
    dots.clear();
    const qsizetype count = only ? qsizetype(only->size()) : qsizetype(edgeEnds.size());
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype i = only ? qsizetype((*only)[size_t(k)]) : k;
        if (i < 0 || i >= qsizetype(edgeEnds.size()))
            continue;
        const auto &endpoints = edgeEnds[size_t(i)];
        if (!endpoints)
            continue;
        const QPointF a = endpoints->first * scale + offset;
        const QPointF b = endpoints->second * scale + offset;
        // The curve's bounds, before anything is flattened: the hull of its
        // end and control points.
        const ControlPoints control = controlPoints(a, b);
        const qreal left = std::min({a.x(), b.x(), control.first.x(), control.second.x()});
        const qreal right = std::max({a.x(), b.x(), control.first.x(), control.second.x()});
        // Control points share the y of their end points, so only a and b bound the curve
        // vertically.
        const qreal top = std::min(a.y(), b.y());
        const qreal bottom = std::max(a.y(), b.y());
        if (right < area.left() || left > area.right() || bottom < area.top() || top > area.bottom())
            continue;
        const Curve &shape = curve(i, endpoints->first, endpoints->second);
        // A finer test on the flattened curve's own bounds, moved to a.
        if (!shape.bounds.translated(a).adjusted(-reach, -reach, reach, reach).intersects(visible))
            continue;
        appendDashes(dashes, a, shape.points, shape.lengths, visible);
        for (const QPointF end : {a, b}) {
            if (area.contains(end))
                dots.push_back(end);
        }
    }
    QColor line = accent;
    // Only the line is faded; dots use the accent as given.
    line.setAlphaF(float(lineOpacity));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Each dash filled as the rectangle its flat-capped stroke covers
    // (cheaper than stroking it).
    painter.setPen(Qt::NoPen);
    painter.setBrush(line);
    const qreal half = lineWidth / 2;
    for (const QLineF &segment : dashes) {
        const qreal segmentLength = segment.length();
        if (!(segmentLength > 0))
            continue;
        if (hidden) {
            // The dash's reach, with a point for antialiasing.
            const qreal margin = half + 1;
            const QRectF extent(QPointF(std::min(segment.x1(), segment.x2()) - margin,
                                        std::min(segment.y1(), segment.y2()) - margin),
                                QPointF(std::max(segment.x1(), segment.x2()) + margin,
                                        std::max(segment.y1(), segment.y2()) + margin));
            if (std::any_of(hidden->cbegin(), hidden->cend(),
                            [&extent](const QRectF &over) { return over.contains(extent); }))
                continue;
        }
        // Perpendicular to the dash with half the line width as length, so the four corners span a
        // rectangle lineWidth wide.
        const QPointF across = QPointF(-segment.dy(), segment.dx()) * (half / segmentLength);
        const QPointF corners[4] = {segment.p1() + across, segment.p2() + across, segment.p2() - across,
                                    segment.p1() - across};
        painter.drawConvexPolygon(corners, 4);
    }
    for (const QPointF dot : dots)
        drawDot(painter, dot, accent);
    painter.restore();
}

// Counts the curve cache and the dot pictures; the dash and end buffers are not included.
qsizetype EREdgeLayer::memoryBytes() const
{
    qsizetype bytes = qsizetype(m_curves.capacity() * sizeof(Curve));
    for (const Curve &curve : m_curves)
        bytes += qsizetype(curve.points.capacity() * sizeof(QPointF) + curve.lengths.capacity() * sizeof(qreal));
    for (const QImage &image : m_dots)
        bytes += image.sizeInBytes();
    return bytes;
}

// Each centre is rounded to a 1/dotPhases step of a device pixel, and the picture drawn for that
// phase is placed on whole device pixels, so each dot is one blit rather than an antialiased
// ellipse. Pictures are dropped when the colour or the pixel ratio changes.
void EREdgeLayer::drawDot(QPainter &painter, QPointF centre, QColor color)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (color != m_dotColor || dpr != m_devicePixelRatio) {
        for (QImage &image : m_dots)
            image = QImage();
        m_dotColor = color;
        m_devicePixelRatio = dpr;
    }
    const int margin = 1;
    // The diameter in device pixels rounded up, a margin on each side and one more pixel for the
    // sub-pixel shift.
    const int side = int(std::ceil(dotDiameter * dpr)) + 2 * margin + 1;
    const QPointF device = centre * dpr;
    const QPointF whole(std::floor(device.x()), std::floor(device.y()));
    int px = int(std::lround((device.x() - whole.x()) * dotPhases));
    int py = int(std::lround((device.y() - whole.y()) * dotPhases));
    QPointF corner = whole;
    // A fraction that rounds up to a whole pixel becomes phase 0 of the next pixel: with four
    // phases, 0.9 rounds to 4, so px is 0 and the corner moves one pixel right.
    if (px == dotPhases) {
        px = 0;
        corner.rx() += 1;
    }
    if (py == dotPhases) {
        py = 0;
        corner.ry() += 1;
    }
    QImage &image = m_dots[size_t(py * dotPhases + px)];
    const qreal radius = dotDiameter * dpr / 2;
    const int reach = int(std::ceil(radius)) + margin; // device pixels from the corner to the picture's edge
    if (image.isNull()) {
        image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter dotPainter(&image);
        dotPainter.setRenderHint(QPainter::Antialiasing, true);
        dotPainter.setPen(Qt::NoPen);
        dotPainter.setBrush(color);
        const QPointF at(reach + qreal(px) / dotPhases, reach + qreal(py) / dotPhases);
        dotPainter.drawEllipse(at, radius, radius);
        dotPainter.end();
        // With the pixel ratio set, drawImage at the logical point (corner − reach)/dpr lands the
        // picture one to one on device pixels.
        image.setDevicePixelRatio(dpr);
    }
    painter.drawImage((corner - QPointF(reach, reach)) / dpr, image);
}
