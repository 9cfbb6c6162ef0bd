/*
 * Builds the row of tab buttons plus Refresh and sets its keyboard behaviour. Only the selected
 * tab is a stop of the Tab chain, and an event filter on every button turns Left and Right into
 * tabClicked for the neighbouring tab. The bar never changes its selection by itself: the owner
 * answers tabClicked by calling setSelectedTab, which restyles the buttons and moves focus.
 * setRefreshEnabled parks focus on the selected tab while Refresh is disabled.
 */
#include "performance/PerformanceTabBar.h"

#include "performance/PerformanceTabButton.h"
#include "ui/ActionButton.h"
#include "ui/ActionIcon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

PerformanceTabBar::PerformanceTabBar(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(0);
    for (PerformanceTab tab : PerformanceTabs::all()) {
        auto *button = new PerformanceTabButton(tab, this);
        // The signal only reports the click; the highlight moves when the receiver calls
        // setSelectedTab back.
        connect(button, &QAbstractButton::clicked, this, [this, tab] { emit tabClicked(tab); });
        button->installEventFilter(this);
        m_buttons.append(button);
        layout->addWidget(button);
    }
    layout->addStretch();
    m_refresh = makeActionIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), this);
    connect(m_refresh, &QAbstractButton::clicked, this, &PerformanceTabBar::refreshClicked);
    layout->addWidget(m_refresh);
    setSelectedTab(PerformanceTab::queryStats);
}

void PerformanceTabBar::setSelectedTab(PerformanceTab tab)
{
    // Read before the policies change so that focus follows the selection: if any tab held the
    // keyboard, the newly selected tab takes it.
    const bool hadFocus = std::any_of(m_buttons.cbegin(), m_buttons.cend(),
                                      [](const PerformanceTabButton *button) { return button->hasFocus(); });
    for (PerformanceTabButton *button : m_buttons) {
        const bool selected = button->tab() == tab;
        button->setSelected(selected);
        // Only the selected tab is a stop of the Tab chain.
        button->setFocusPolicy(selected ? Qt::TabFocus : Qt::NoFocus);
    }
    if (hadFocus)
        selectedButton()->setFocus(Qt::TabFocusReason);
}

void PerformanceTabBar::setRefreshEnabled(bool enabled)
{
    // A disabled button hands its focus on along the chain, which may end on
    // any control of the content: the selected tab keeps it instead, and
    // gives it back once Refresh can be pressed again (unless the user has
    // moved on meanwhile).
    if (!enabled && m_refresh->hasFocus()) {
        m_keptForRefresh = selectedButton();
        m_keptForRefresh->setFocus(Qt::OtherFocusReason);
    }
    m_refresh->setEnabled(enabled);
    // m_keptForRefresh is a QPointer, so a tab button deleted meanwhile reads as null and nothing
    // is restored.
    if (enabled && m_keptForRefresh) {
        if (m_keptForRefresh->hasFocus())
            m_refresh->setFocus(Qt::OtherFocusReason);
        m_keptForRefresh = nullptr;
    }
}

PerformanceTabButton *PerformanceTabBar::selectedButton() const
{
    for (PerformanceTabButton *button : m_buttons) {
        if (button->isSelected())
            return button;
    }
    // Fallback when no button is marked selected; the list is not empty because the constructor
    // adds one button per tab.
    return m_buttons.first();
}

bool PerformanceTabBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Keypad arrows carry KeypadModifier, so it is masked out; any other modifier, as in
    // Shift+Left, leaves the key to the button.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const int step = key->key() == Qt::Key_Left ? -1 : key->key() == Qt::Key_Right ? 1 : 0;
    const qsizetype index = m_buttons.indexOf(qobject_cast<PerformanceTabButton *>(watched));
    if (step == 0 || index < 0)
        return false;
    const qsizetype next = index + step;
    // At either end the key is still consumed, but no signal is sent, so Left on the first tab
    // does nothing rather than wrapping around.
    if (next >= 0 && next < m_buttons.size())
        emit tabClicked(m_buttons[next]->tab());
    return true;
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
