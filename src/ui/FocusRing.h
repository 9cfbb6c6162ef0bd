#pragma once

#include <QtGlobal>

class QPainter;
class QRectF;
class QWidget;

// The keyboard focus indicator of the controls that paint themselves: a
// ring in the desktop's highlight colour just inside their shape.
namespace FocusRing {

// Draws the ring inside `shape` (a rounded rectangle of `radius`) while
// `widget` holds the keyboard focus; does nothing otherwise.
void paint(QPainter &painter, const QWidget *widget, const QRectF &shape, qreal radius);

// The ring's line width.
constexpr qreal width = 2;

// The gap between the ring and the frame of a control that draws its own
// frame (a push button, a check box), so that the ring does not merge into
// a frame the style may already tint.
constexpr qreal gap = 1;

// The room a framed control keeps round its frame for the ring and its gap.
constexpr int outsideRoom() { return int(width + gap); }

// Draws the ring along the edge of `bounds`, outside a frame drawn
// outsideRoom() inside it, while `widget` holds the keyboard focus.
void paintAround(QPainter &painter, const QWidget *widget, const QRectF &bounds);

} // namespace FocusRing
