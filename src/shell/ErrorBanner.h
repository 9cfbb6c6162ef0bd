#pragma once

#include <QWidget>

#include <functional>

class FadingShadowEffect;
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
    // Fades the banner, shadow and all: 0 is not drawn, 1 whole.
    void setOpacity(qreal opacity);

    QLabel *messageLabel() const { return m_message; }
    QToolButton *dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_message;
    QToolButton *m_dismiss;
    std::function<void()> m_onDismiss;
    FadingShadowEffect *m_shadow;
};
