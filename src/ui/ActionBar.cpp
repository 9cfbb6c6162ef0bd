#include "ui/ActionBar.h"

#include "ui/LayoutMetrics.h"

#include <QHBoxLayout>
#include <QPainter>

// A fixed-height horizontal strip that centres each added widget vertically and fills its
// background in the window colour. It paints at most one hairline divider, at its top or bottom
// edge, chosen by the separator given at construction.
ActionBar::ActionBar(Separator separator, QWidget *parent)
    : QWidget(parent)
    , m_separator(separator)
    , m_layout(new QHBoxLayout(this))
{
    const int padding = qRound(LayoutMetrics::barHorizontalPadding);
    m_layout->setContentsMargins(padding, 0, padding, 0);
    m_layout->setSpacing(2);
    setFixedHeight(qRound(LayoutMetrics::barHeight));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

void ActionBar::addWidget(QWidget *widget)
{
    m_layout->addWidget(widget, 0, Qt::AlignVCenter);
}

void ActionBar::addStretch()
{
    m_layout->addStretch(1);
}

void ActionBar::paintEvent(QPaintEvent *)
{
    // The none, leading and trailing separators all draw nothing here.
    if (!drawsDividerOnTop() && !drawsDividerOnBottom())
        return;
    QPainter painter(this);
    QColor line = palette().color(QPalette::WindowText);
    // The divider is the text colour at 15% opacity, so it follows light and dark palettes.
    line.setAlphaF(0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(line);
    // A hairline overlay: it takes no layout space.
    if (drawsDividerOnTop())
        painter.drawRect(QRectF(0, 0, width(), 1));
    else
        painter.drawRect(QRectF(0, height() - 1, width(), 1));
}
