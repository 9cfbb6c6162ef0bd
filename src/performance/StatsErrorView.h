#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// A load failure: a warning symbol, the error text and "Retry".
class StatsErrorView : public QWidget {
    Q_OBJECT
public:
    explicit StatsErrorView(QWidget *parent = nullptr);

    void setMessage(const QString &message);
    QString message() const;
    QPushButton *retryButton() const { return m_retry; }

signals:
    void retryClicked();

private:
    QLabel *m_message;
    QPushButton *m_retry;
};
