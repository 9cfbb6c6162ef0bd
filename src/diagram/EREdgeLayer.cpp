#include "diagram/EREdgeLayer.h"

#include "diagram/ERDiagramViewModel.h"
#include "ui/ThemeColors.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

QPointF cubicAt(QPointF p0, QPointF p1, QPointF p2, QPointF p3, qreal t)
{
    const qreal u = 1 - t;
    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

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

void EREdgeLayer::appendDashes(std::vector<QLineF> &dashes, QPointF a, QPointF b, const QRectF &visible)
{
    const ControlPoints control = controlPoints(a, b);
    // Chords of at most a few points follow the curve within a small fraction of a point.
    const qreal hull = length(control.first - a) + length(control.second - control.first) + length(b - control.second);
    if (!std::isfinite(hull))
        return;
    const int chords = std::clamp(int(std::ceil(hull / 6)), 1, 4096);
    const qreal period = 2 * dash;
    const QRectF area = visible.adjusted(-lineWidth, -lineWidth, lineWidth, lineWidth);
    // No chord has more of its length inside the area than the area's diagonal.
    const int dashesPerChord = int(std::ceil(length(QPointF(area.width(), area.height())) / period)) + 2;

    qreal travelled = 0; // length along the curve at the start of the chord
    QPointF p = a;
    for (int i = 1; i <= chords; ++i) {
        const QPointF q = i == chords ? b : cubicAt(a, control.first, control.second, b, qreal(i) / chords);
        const qreal chord = length(q - p);
        const auto inside = chord > 0 ? clippedRange(p, q, area) : std::nullopt;
        if (inside) {
            const QPointF direction = (q - p) / chord;
            const qreal from = inside->first * chord;
            const qreal to = inside->second * chord;
            // Dashes start at multiples of the period from the start of the curve;
            // `phase` is how far into its period the chord begins. Only the dashes
            // that reach into the area are cut, however long the chord.
            const qreal phase = std::fmod(travelled, period);
            const qreal first = std::floor((from + phase) / period);
            for (int k = 0; k < dashesPerChord; ++k) {
                const qreal start = (first + k) * period - phase;
                if (!(start < to))
                    break;
                const qreal dashFrom = std::max(start, from);
                const qreal dashTo = std::min(start + dash, to);
                if (dashTo > dashFrom)
                    dashes.emplace_back(p + direction * dashFrom, p + direction * dashTo);
            }
        }
        travelled += chord;
        p = q;
    }
}

void EREdgeLayer::drawEdges(QPainter &painter, const ERDiagramViewModel &model, qreal scale, QPointF offset,
                            const QRectF &visible)
{
    // A curve lies inside the hull of its end and control points; the dots
    // and the line reach a little beyond.
    const qreal reach = dotDiameter / 2 + lineWidth;
    const QRectF area = visible.adjusted(-reach, -reach, reach, reach);
    std::vector<QLineF> dashes;
    std::vector<QPointF> dots;
    for (qsizetype i = 0; i < model.edges().size(); ++i) {
        const auto endpoints = model.edgeEndpointsAt(i);
        if (!endpoints)
            continue;
        const QPointF a = endpoints->first * scale + offset;
        const QPointF b = endpoints->second * scale + offset;
        const ControlPoints control = controlPoints(a, b);
        const qreal left = std::min({a.x(), b.x(), control.first.x(), control.second.x()});
        const qreal right = std::max({a.x(), b.x(), control.first.x(), control.second.x()});
        const qreal top = std::min(a.y(), b.y());
        const qreal bottom = std::max(a.y(), b.y());
        if (right < area.left() || left > area.right() || bottom < area.top() || top > area.bottom())
            continue;
        appendDashes(dashes, a, b, visible);
        for (const QPointF end : {a, b}) {
            if (area.contains(end))
                dots.push_back(end);
        }
    }
    QColor line = ThemeColors::accent();
    line.setAlphaF(float(lineOpacity));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(line, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawLines(dashes.data(), int(dashes.size()));
    for (const QPointF dot : dots)
        drawDot(painter, dot);
    painter.restore();
}

void EREdgeLayer::drawDot(QPainter &painter, QPointF centre)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QColor color = ThemeColors::accent();
    if (color != m_dotColor || dpr != m_devicePixelRatio) {
        for (QImage &image : m_dots)
            image = QImage();
        m_dotColor = color;
        m_devicePixelRatio = dpr;
    }
    const int margin = 1;
    const int side = int(std::ceil(dotDiameter * dpr)) + 2 * margin + 1;
    const QPointF device = centre * dpr;
    const QPointF whole(std::floor(device.x()), std::floor(device.y()));
    int px = int(std::lround((device.x() - whole.x()) * dotPhases));
    int py = int(std::lround((device.y() - whole.y()) * dotPhases));
    QPointF corner = whole;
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
        image.setDevicePixelRatio(dpr);
    }
    painter.drawImage((corner - QPointF(reach, reach)) / dpr, image);
}
