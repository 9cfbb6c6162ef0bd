/*
 * Draws the style's check box inset by the ring's room on every side, then the ring in that room
 * round the indicator, or round the indicator and its label. Both size hints grow by the same
 * room, and the minimum equals the hint, so the ring is never clipped.
 */
#include "ui/RingedCheckBox.h"

#include "ui/FocusRing.h"

#include <QStyleOptionButton>
#include <QStylePainter>

RingedCheckBox::RingedCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{
}

QSize RingedCheckBox::sizeHint() const
{
    const int room = FocusRing::outsideRoom();
    return QCheckBox::sizeHint() + QSize(2 * room, 2 * room);
}

QSize RingedCheckBox::minimumSizeHint() const
{
    return sizeHint();
}

void RingedCheckBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const int room = FocusRing::outsideRoom();
    option.rect = rect().adjusted(room, room, -room, -room);
    painter.drawControl(QStyle::CE_CheckBox, option);
    // Round the box, or round the box and its text.
    QRect ringed = style()->subElementRect(text().isEmpty() ? QStyle::SE_CheckBoxIndicator : QStyle::SE_CheckBoxClickRect,
                                           &option, this);
    ringed = ringed.adjusted(-room, -room, room, room).intersected(rect());
    FocusRing::paintAround(painter, this, QRectF(ringed));
}

bool RingedCheckBox::hitButton(const QPoint &pos) const
{
    // Any point in the widget, the ring's room included, toggles the box.
    return rect().contains(pos);
}
