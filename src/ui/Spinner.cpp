/*
 * Draws an indeterminate progress ring: a faint full circle as track and a 100-degree arc over it,
 * in the palette's secondary text colour. A timer the widget owns turns the arc, and it runs only
 * from a show event to the next hide event.
 */
#include "ui/Spinner.h"

#include "ui/TextColors.h"

#include <QPainter>
#include <QTimer>

Spinner::Spinner(Size size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_timer(new QTimer(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve 30-degree steps at 50 ms make one turn in 600 ms; the modulo keeps the angle in
        // 0..330.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

QSize Spinner::sizeHint() const
{
    return m_size == Size::small ? QSize(16, 16) : QSize(32, 32);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const qreal pen = m_size == Size::small ? 2.0 : 3.0;
    // Inset by half the pen so the stroke stays inside: 32×32 with a 3 px pen gives a 29×29 box at
    // (1.5, 1.5).
    const QRectF box((width() - side) / 2 + pen / 2, (height() - side) / 2 + pen / 2, side - pen, side - pen);
    QColor track = TextColors::secondary(palette());
    track.setAlphaF(track.alphaF() * 0.3f);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(TextColors::secondary(palette()), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are sixteenths of a degree; negating the start turns the arc clockwise as m_angle
    // grows.
    painter.drawArc(box, -m_angle * 16, 100 * 16);
}

void Spinner::showEvent(QShowEvent *event)
{
    m_timer->start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}
