#pragma once

#include <QColor>
#include <QWidget>

// A small filled mark: a circle, or a rounded square of the given corner
// radius.
class StatusMark : public QWidget
{
    Q_OBJECT
public:
    enum class Shape { circle, roundedSquare };

    StatusMark(Shape shape, int side, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shape m_shape;
    QColor m_color;
};
