#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The window-modal prompt that asks for the password of a connection.
// "Connect" accepts it, "Cancel", Escape or closing rejects it. It keeps the
// typed text only until it is closed. A note under the title says why it
// asks when a saved password could not be read.
class PasswordPrompt : public QDialog
{
    Q_OBJECT
public:
    explicit PasswordPrompt(const QString &connectionName, QWidget *parent = nullptr);

    void setConnectionName(const QString &name);
    // Shown under the title; an empty text hides it.
    void setNote(const QString &note);
    QString titleText() const;
    QString noteText() const;
    QString password() const;
    void clearPassword();

    QLineEdit *passwordField() const { return m_password; }
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLabel *m_title;
    QLabel *m_note;
    QLineEdit *m_password;
    QPushButton *m_connect;
    QPushButton *m_cancel;
};
