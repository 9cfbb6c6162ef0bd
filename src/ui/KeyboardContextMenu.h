#pragma once

#include <QObject>

class QAbstractItemView;

// Opens an item view's context menu from the keyboard: the menu key and
// Shift+F10 open, at the current item, the menu a right click on that item
// opens. The view's own handler receives the request as it receives a
// right click's (a context menu event on its viewport).
class KeyboardContextMenu : public QObject
{
    Q_OBJECT
public:
    // Watches `view` for the rest of its life.
    static void install(QAbstractItemView *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyboardContextMenu(QAbstractItemView *view);
    void openAtCurrentItem();

    QAbstractItemView *m_view;
};
