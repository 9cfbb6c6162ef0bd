#include "ui/FocusKeeper.h"

FocusKeeper::FocusKeeper(QWidget *area, QWidget *holder)
    : m_area(area)
    , m_holder(holder)
{
}

bool FocusKeeper::canTakeFocus(const QWidget *widget)
{
    return widget && widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
        && !widget->focusProxy();
}

QWidget *FocusKeeper::windowFocus() const
{
    // The window's own focus widget: while a dialog over it is active, the
    // one the window gives the keyboard back to when it is active again.
    return m_area ? m_area->window()->focusWidget() : nullptr;
}

bool FocusKeeper::inArea(const QWidget *widget) const
{
    return widget && m_area && (widget == m_area || m_area->isAncestorOf(widget));
}

bool FocusKeeper::hold(QWidget *control)
{
    if (!m_holder || !m_holder->isVisible())
        return false;
    m_control = control;
    m_holding = true;
    if (windowFocus() != m_holder)
        m_holder->setFocus(Qt::OtherFocusReason);
    return true;
}

void FocusKeeper::holdIfIn(const QList<QWidget *> &leaving)
{
    QWidget *focus = windowFocus();
    if (!focus || focus == m_holder || !inArea(focus))
        return;
    for (QWidget *part : leaving) {
        if (part && (part == focus || part->isAncestorOf(focus))) {
            hold(focus);
            return;
        }
    }
}

bool FocusKeeper::holdPushedFocus(bool busy)
{
    QWidget *focus = windowFocus();
    if (!focus || focus == m_holder || !inArea(focus))
        return false;
    // A control still shown and enabled: the user moving on (Tab).
    if (focus->isVisible() && focus->isEnabled())
        return false;
    // One disabled while its action runs gets the keyboard back. Any other
    // hands it to its neighbour, as long as that is in the area.
    if (!(busy && !focus->isEnabled())) {
        for (QWidget *next = focus->nextInFocusChain(); next && next != focus; next = next->nextInFocusChain()) {
            if (next->window() == focus->window() && canTakeFocus(next)) {
                if (inArea(next))
                    return false;
                break;
            }
        }
    }
    return hold(focus);
}

void FocusKeeper::handTo(QWidget *control)
{
    hold(control);
}

void FocusKeeper::stopHolding()
{
    m_holding = false;
    m_control = nullptr;
}

QWidget *FocusKeeper::nextInArea(QWidget *from) const
{
    for (QWidget *next = from->nextInFocusChain(); next && next != from; next = next->nextInFocusChain()) {
        if (inArea(next) && canTakeFocus(next))
            return next;
    }
    return nullptr;
}

void FocusKeeper::giveBack(bool busy, const QList<QWidget *> &fallbacks)
{
    if (!m_holding || busy)
        return;
    const QPointer<QWidget> control = m_control;
    m_holding = false;
    m_control = nullptr;
    // The user has put the keyboard elsewhere meanwhile: it stays there.
    if (!m_holder || windowFocus() != m_holder)
        return;
    QWidget *target = nullptr;
    if (control && control->isVisible() && control->isEnabled() && inArea(control)) {
        target = control;
    } else {
        for (QWidget *fallback : fallbacks) {
            if (canTakeFocus(fallback)) {
                target = fallback;
                break;
            }
        }
        if (!target)
            target = nextInArea(m_holder);
    }
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}
