#include "ui/RingedPushButton.h"

#include "ui/FocusRing.h"

#include <QStyleOptionButton>
#include <QStylePainter>

RingedPushButton::RingedPushButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
}

QSize RingedPushButton::sizeHint() const
{
    // QPushButton's least size is its size hint too. The ring's room above
    // and below is added; at the sides it comes out of the padding the
    // style puts round the label, so that no bar widens.
    return QPushButton::sizeHint() + QSize(0, 2 * FocusRing::outsideRoom());
}

void RingedPushButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const int room = FocusRing::outsideRoom();
    option.rect = rect().adjusted(room, room, -room, -room);
    painter.drawControl(QStyle::CE_PushButton, option);
    FocusRing::paintAround(painter, this, QRectF(rect()));
}

bool RingedPushButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}
