#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

// The banner that shows the connection workflow's error text over the
// bottom of the main window, with a button that dismisses it.
class ErrorBanner : public QWidget
{
    Q_OBJECT
public:
    ErrorBanner(const QString &message, std::function<void()> onDismiss, QWidget *parent = nullptr);

    void setMessage(const QString &message);
    QString message() const;

    QLabel *messageLabel() const { return m_message; }
    QToolButton *dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_message;
    QToolButton *m_dismiss;
    std::function<void()> m_onDismiss;
};
