/*
 * Builds a row of three ModeButtons, one for each detail mode, and mirrors AppState's detailMode
 * through followMode each time it changes. A click goes through chooseMode, which hands the switch
 * to UnsavedWork::resolveThen with one callback that sets the mode and one that re-runs followMode
 * to restore the active button. An event filter on each button handles Return, Enter, Left and
 * Right. setInert makes the whole control invisible, unclickable and unfocusable while it keeps
 * its size.
 */
#include "shell/DetailModeControl.h"

#include "shell/ModeButton.h"
#include "database/UnsavedWork.h"
#include "ui/TextColors.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

DetailModeControl::DetailModeControl(AppState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_opacity(new QGraphicsOpacityEffect(this))
{
    struct Entry {
        AppState::DetailMode mode;
        QString icon;
        QString tooltip;
    };
    // button() and followMode look buttons up by int(mode), so the entries must follow the numeric
    // order of DetailMode.
    const QList<Entry> entries = {
        {AppState::DetailMode::diagram, QStringLiteral("rectangle.connected.to.line.below"),
         tr("ER Diagram — visual schema with foreign-key relationships")},
        {AppState::DetailMode::tableList, QStringLiteral("list.bullet"),
         tr("Table Browser — browse, filter, and edit row data")},
        {AppState::DetailMode::performance, QStringLiteral("chart.bar.xaxis"),
         tr("Performance — query stats, index health, cache rates, and active connections")},
    };
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    for (const Entry &entry : entries) {
        auto *button = new ModeButton(entry.icon, entry.tooltip, this);
        const AppState::DetailMode mode = entry.mode;
        // The mode is copied out of the loop entry so that each lambda keeps its own value.
        connect(button, &ModeButton::clicked, this, [this, mode] { chooseMode(mode); });
        button->installEventFilter(this);
        row->addWidget(button, 0, Qt::AlignVCenter);
        m_buttons.append(button);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_opacity->setOpacity(1);
    setGraphicsEffect(m_opacity);
    connect(m_state, &AppState::detailModeChanged, this, &DetailModeControl::followMode);
    followMode();
}

ModeButton *DetailModeControl::button(AppState::DetailMode mode) const
{
    // QList::value returns nullptr for an index out of range.
    return m_buttons.value(int(mode));
}

void DetailModeControl::chooseMode(AppState::DetailMode mode)
{
    // Choosing the mode that is already active sets it again without going through the
    // unsaved-work check.
    if (mode == m_state->detailMode()) {
        m_state->setDetailMode(mode);
        return;
    }
    // Leaving the table browser drops the edits pending there: ask first.
    QPointer<DetailModeControl> self(this);
    m_state->unsavedWork()->resolveThen(
        [self, mode] {
            if (self)
                self->m_state->setDetailMode(mode);
        },
        [self] {
            if (self)
                self->followMode();
        });
}

void DetailModeControl::followMode()
{
    // Focus is checked before the focus policies change, so it can follow to the new active
    // button: after Right from the diagram button, the table-list button becomes active and takes
    // the focus.
    const bool hadFocus = std::any_of(m_buttons.cbegin(), m_buttons.cend(),
                                      [](const ModeButton *button) { return button->hasFocus(); });
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setActive(i == int(m_state->detailMode()));
    updateFocusStops();
    if (hadFocus && !m_inert)
        button(m_state->detailMode())->setFocus(Qt::TabFocusReason);
}

void DetailModeControl::updateFocusStops()
{
    // One stop of the Tab chain, on the active button; none while inert.
    for (ModeButton *button : m_buttons)
        button->setFocusPolicy(!m_inert && button->isActive() ? Qt::TabFocus : Qt::NoFocus);
}

bool DetailModeControl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Only keys without modifiers are handled; the keypad flag is ignored so that keypad Enter and
    // the keypad arrows count. Shift+Left and the like pass through.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const qsizetype index = m_buttons.indexOf(qobject_cast<ModeButton *>(watched));
    if (index < 0)
        return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        m_buttons[index]->click();
        return true;
    }
    const int step = key->key() == Qt::Key_Left ? -1 : key->key() == Qt::Key_Right ? 1 : 0;
    if (step == 0)
        return false;
    // At either end, for example Left on the first button (next = -1), nothing is clicked but the
    // key is still consumed. Arrow keys click, so they go through the same unsaved-work check as
    // the pointer.
    const qsizetype next = index + step;
    if (next >= 0 && next < m_buttons.size())
        m_buttons[next]->click();
    return true;
}

void DetailModeControl::setInert(bool inert)
{
    m_inert = inert;
    // Opacity 0 rather than hide() keeps the control's room in the layout.
    m_opacity->setOpacity(inert ? 0 : 1);
    setAttribute(Qt::WA_TransparentForMouseEvents, inert);
    for (ModeButton *button : m_buttons)
        button->setEnabled(!inert);
    updateFocusStops();
}

void DetailModeControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Insetting by 0.25 keeps the 0.5-px border, which straddles the path by half its width,
    // wholly inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
    QColor fill = TextColors::primary(palette());
    fill.setAlphaF(0.06f);
    painter.fillPath(path, fill);
    QColor border = TextColors::primary(palette());
    border.setAlphaF(0.18f);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(path);
}
