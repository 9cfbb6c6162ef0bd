#include "performance/PerformanceTabBar.h"

#include "performance/PerformanceTabButton.h"
#include "ui/ActionButton.h"
#include "ui/ActionIcon.h"

#include <QHBoxLayout>
#include <QPainter>

PerformanceTabBar::PerformanceTabBar(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(0);
    for (PerformanceTab tab : PerformanceTabs::all()) {
        auto *button = new PerformanceTabButton(tab, this);
        connect(button, &QAbstractButton::clicked, this, [this, tab] { emit tabClicked(tab); });
        m_buttons.append(button);
        layout->addWidget(button);
    }
    layout->addStretch();
    m_refresh = makeActionIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), this);
    connect(m_refresh, &QAbstractButton::clicked, this, &PerformanceTabBar::refreshClicked);
    layout->addWidget(m_refresh);
}

void PerformanceTabBar::setSelectedTab(PerformanceTab tab)
{
    for (PerformanceTabButton *button : m_buttons)
        button->setSelected(button->tab() == tab);
}

void PerformanceTabBar::setRefreshEnabled(bool enabled)
{
    m_refresh->setEnabled(enabled);
}

PerformanceTabButton *PerformanceTabBar::button(PerformanceTab tab) const
{
    for (PerformanceTabButton *button : m_buttons) {
        if (button->tab() == tab)
            return button;
    }
    return nullptr;
}

void PerformanceTabBar::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
