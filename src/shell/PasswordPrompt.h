#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The window-modal prompt that asks for the password of a connection.
// "Connect" accepts it, "Cancel", Escape or closing rejects it. It keeps the
// typed text only until it is closed.
class PasswordPrompt : public QDialog
{
    Q_OBJECT
public:
    explicit PasswordPrompt(const QString &connectionName, QWidget *parent = nullptr);

    void setConnectionName(const QString &name);
    QString titleText() const;
    QString password() const;
    void clearPassword();

    QLineEdit *passwordField() const { return m_password; }
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLabel *m_title;
    QLineEdit *m_password;
    QPushButton *m_connect;
    QPushButton *m_cancel;
};
