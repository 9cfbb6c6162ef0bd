#pragma once

#include <QWidget>

class QTimer;

// An indeterminate progress indicator: a rotating arc. It turns only while
// it is visible.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    enum class Size { small, regular };

    explicit Spinner(Size size = Size::regular, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Size m_size;
    int m_angle = 0;
    QTimer *m_timer;
};
