#include "performance/FocusChain.h"

#include <QList>
#include <QWidget>

namespace FocusChain {

void placeAfter(QWidget *anchor, QWidget *widget)
{
    // QWidget::setTabOrder moves one control at a time: take those inside
    // `widget` in their present order and link them one after the other.
    QList<QWidget *> controls;
    if (widget->focusPolicy() & Qt::TabFocus)
        controls.append(widget);
    for (QWidget *next = widget->nextInFocusChain(); next != widget; next = next->nextInFocusChain()) {
        if (widget->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus))
            controls.append(next);
    }
    QWidget *previous = anchor;
    for (QWidget *control : controls) {
        QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

} // namespace FocusChain
