#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// A rounded track with a fill from the leading edge covering `ratio` of
// its width.
class RatioBar : public QWidget {
    Q_OBJECT
public:
    RatioBar(double ratio, QColor fill, QWidget *parent = nullptr);

    double ratio() const { return m_ratio; }
    QColor fillColor() const { return m_fill; }
    // Width of the fill for the bar's current width.
    qreal fillWidth() const;

    // Draws a bar into `rect` (also used by table delegates).
    static void paint(QPainter &painter, const QRectF &rect, double ratio, const QColor &track, const QColor &fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_ratio;
    QColor m_fill;
};
