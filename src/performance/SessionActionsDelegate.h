#pragma once

#include "performance/CellBackgroundDelegate.h"

#include <QPersistentModelIndex>
#include <optional>

class QAbstractItemView;
class QKeyEvent;
class QVariantAnimation;

// Draws a session row's "Cancel" and "Kill" buttons in the connections
// table and makes them act like the action buttons they look like: the
// highlight fades in under the pointer, a press shows at once, a click
// counts when the button is released over the one that was pressed, and
// each has its tooltip. Drawing them spares the table a widget per row.
//
// The keyboard reaches them as it reaches the other cells: on the current
// row's actions cell one button holds the focus ring (Cancel on entering
// the cell; Right moves it to Kill, Left back), and Space or Return presses
// it. Tab leaves the table as from any other cell. The ring stays on Kill
// only for the cell the keyboard moved it in: any other cell that becomes
// current (a click, a reload of the rows) starts on Cancel.
class SessionActionsDelegate : public CellBackgroundDelegate {
    Q_OBJECT
public:
    enum class Action { cancel, kill };

    // Serves `column` of `view`; the rows' process ids are read from
    // `pidRole`.
    SessionActionsDelegate(QAbstractItemView *view, int pidRole);

    // Where `action`'s button is drawn in a cell of the actions column.
    static QRect buttonRect(const QRect &cell, Action action);

    // The button the keyboard would press in the current row's actions cell.
    Action keyboardAction() const;

    // The colour of `action`'s label at rest on a row drawn with `option`:
    // the style's colour, made readable on the row's background.
    static QColor restingInk(Action action, const QStyleOptionViewItem &option);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

signals:
    void cancelClicked(qint64 pid);
    void killClicked(qint64 pid);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct ButtonMetrics {
        int cancelWidth;
        int killWidth;
        int height;
    };
    static ButtonMetrics buttonMetrics();

    struct Button {
        qint64 pid = 0;
        Action action = Action::cancel;
        QPersistentModelIndex index; // for repainting only
        bool operator==(const Button &other) const { return pid == other.pid && action == other.action; }
    };

    bool handleKey(QKeyEvent *event);
    Action keyboardActionAt(const QModelIndex &cell) const;
    void setKeyboardAction(const QModelIndex &cell, Action action);
    std::optional<Button> buttonAt(const QPoint &position) const;
    void setHovered(std::optional<Button> button);
    void repaint(const std::optional<Button> &button) const;
    qreal hoverProgress(const Button &button) const;

    QAbstractItemView *m_view;
    int m_pidRole;
    // Kill holds the ring only in the cell where the keyboard moved it there.
    QPersistentModelIndex m_killCell;
    std::optional<Button> m_hovered;
    std::optional<Button> m_fading; // the button the pointer left, fading out
    std::optional<Button> m_pressed;
    bool m_down = false; // the pointer is over the pressed button
    qreal m_hoverProgress = 0;
    qreal m_fadeProgress = 0;
    QVariantAnimation *m_fadeIn;
    QVariantAnimation *m_fadeOut;
};
