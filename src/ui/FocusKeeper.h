#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

// Keeps the keyboard inside one area of a window while parts of it are
// hidden or disabled for a while (a load hides the bars under a grid, a
// save disables its own button). Left to itself Qt hands the focus of a
// widget that goes to the next widget in the window's chain, which may be
// another pane altogether. Here the keyboard waits on a holder that stays
// shown, and goes back to the control it came from once that is back, or to
// a fallback where that control is gone for good.
//
//   FocusKeeper keeper(browser, content);
//   keeper.holdIfIn({bar});        // before hiding the bar
//   bar->hide();
//   ...
//   keeper.giveBack(isBusy, grid); // once the bar may be back
//
// It only ever moves a focus that is in the area: a user who has clicked
// into another pane meanwhile keeps it there.
class FocusKeeper {
public:
    FocusKeeper(QWidget *area, QWidget *holder);

    // When the window's focus is in one of `leaving` (about to be hidden or
    // disabled), it waits on the holder; the control is remembered.
    void holdIfIn(const QList<QWidget *> &leaving);
    // Called from the area's focusNextPrevChild(): when Qt is moving the
    // focus off a control of the area that was disabled while the area is
    // `busy` (its action runs), or that went with no other control of the
    // area to take it, it waits on the holder instead. True when it did.
    bool holdPushedFocus(bool busy);
    // The keyboard waits on the holder for `control` (giveBack() hands it
    // over): where the control the user pressed is gone (a dialog closed)
    // and another takes its place. The caller has made sure the keyboard is
    // the area's to move.
    void handTo(QWidget *control);
    // Forgets the control waited for; the focus stays where it is.
    void stopHolding();

    bool isHolding() const { return m_holding; }

    // When the keyboard still waits on the holder: back to its control when
    // that is shown and enabled; while the control is shown but disabled and
    // `busy` says the area is still at work, it waits on; otherwise it goes
    // to the first of `fallbacks` that can take it, or else to the next
    // control of the area after the holder.
    void giveBack(bool busy, const QList<QWidget *> &fallbacks);

    // Whether `widget` can take the keyboard now.
    static bool canTakeFocus(const QWidget *widget);

private:
    QWidget *windowFocus() const;
    bool inArea(const QWidget *widget) const;
    // False when the holder cannot take the keyboard (it is hidden).
    bool hold(QWidget *control);
    // The first control of the area after `from` in the window's chain.
    QWidget *nextInArea(QWidget *from) const;

    QPointer<QWidget> m_area;
    QPointer<QWidget> m_holder;
    QPointer<QWidget> m_control;
    bool m_holding = false;
};
