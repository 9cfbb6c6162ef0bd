#pragma once

#include <QMessageBox>

class QPushButton;

// The question asked before a destructive action: the action's own button
// and "Cancel". Cancel is the default (Return) and the escape button every
// time the box is shown, whatever was pressed the time before, and the box
// is wide enough for the desktop to show its whole title.
class ConfirmationBox : public QMessageBox
{
    Q_OBJECT
public:
    // `title` is both the window's title and the question shown in bold;
    // `actionText` labels the destructive button.
    ConfirmationBox(const QString &title, const QString &message, const QString &actionText,
                    QWidget *parent = nullptr);

    QPushButton *actionButton() const { return m_action; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The box was closed with the destructive button.
    bool isConfirmed() const;

    // The width a window needs for the desktop to draw `title` in its title
    // bar, beside the bar's icon and buttons.
    static int widthForTitle(const QString &title);

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void widenForTitle();

    QPushButton *m_action;
    QPushButton *m_cancel;
};
