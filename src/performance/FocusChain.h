#pragma once

class QWidget;

// The order in which Tab visits the controls of a window.
namespace FocusChain {

// Moves the controls of `widget` (itself included when it takes focus) to
// right after `anchor` in the Tab order. A widget made after the rest of the
// window joins the order at its end, far from where it is shown; this puts
// it back beside its neighbour.
void placeAfter(QWidget *anchor, QWidget *widget);

} // namespace FocusChain
