/*
 * Paints one tab whose selected state switches the label weight and adds a tinted background. Both
 * size hints are measured with the semibold font, so a tab keeps its width when the selection
 * changes.
 */
#include "performance/PerformanceTabButton.h"

#include "performance/StatStyle.h"
#include "ui/FocusRing.h"
#include "ui/ThemeColors.h"

#include <QPainter>
#include <QPainterPath>

PerformanceTabButton::PerformanceTabButton(PerformanceTab tab, QWidget *parent)
    : QAbstractButton(parent), m_tab(tab)
{
    setText(PerformanceTabs::label(tab));
    setToolTip(PerformanceTabs::helpText(tab));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // In a narrow window the tabs give up some of their padding.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PerformanceTabButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    updateGeometry();
    update();
}

QFont PerformanceTabButton::labelFont() const
{
    QFont font = StatStyle::system(12);
    font.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    return font;
}

QSize PerformanceTabButton::sizeHint() const
{
    QFont semibold = StatStyle::system(12);
    semibold.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(semibold);
    // Always measured in semibold, so selecting a tab never widens it and shifts its neighbours;
    // e.g. a label 100 px wide gives a hint 124 px wide.
    return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 12};
}

QSize PerformanceTabButton::minimumSizeHint() const
{
    const QSize full = sizeHint();
    // Lets the layout take back 16 of the 24 padding pixels, leaving 4 px on each side of the
    // text.
    return {full.width() - 16, full.height()};
}

void PerformanceTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, StatStyle::withAlpha(ThemeColors::accent(), 0.12));
    }
    painter.setFont(labelFont());
    painter.setPen(m_selected ? StatStyle::primary(palette()) : StatStyle::secondary(palette()));
    painter.drawText(rect(), Qt::AlignCenter, text());
    // Drawn last so the ring lies over the tint, with the same 6 px corner radius.
    FocusRing::paint(painter, this, QRectF(rect()), 6);
}
