#pragma once

#include <QObject>

class QAbstractItemView;
class QPainter;
class QStyleOptionViewItem;

// How a list, tree or grid shows whether it holds the keyboard focus: its
// selection in the desktop's highlight while it does and in a greyer
// highlight while it does not, and a ring around the current item (the one
// the arrow keys move from) while it does.
class ItemViewFocusLook : public QObject
{
    Q_OBJECT
public:
    // Follows `view`'s focus for as long as the view lives.
    static void install(QAbstractItemView *view);

    // The ring around the current item, for the view's delegate to draw over
    // the item it painted; nothing unless the item is current in a view that
    // holds the focus.
    static void paintCurrentCue(QPainter *painter, const QStyleOptionViewItem &option);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ItemViewFocusLook(QAbstractItemView *view);
    bool holdsFocus() const;
    void apply();

    QAbstractItemView *m_view;
    bool m_applying = false;
};
