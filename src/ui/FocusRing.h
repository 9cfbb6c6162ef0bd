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

} // namespace FocusRing
