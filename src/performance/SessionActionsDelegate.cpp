/*
 * Paints a Cancel and a Kill button in each actions cell and turns pointer and key events into
 * cancelClicked or killClicked with the row's process id. The constructor filters the view for key
 * presses and its viewport for mouse events. paint, helpEvent and buttonAt all place buttons
 * through buttonRect, so drawing, tooltips and hit tests share one layout. Hover fades in through
 * m_fadeIn and out through m_fadeOut, each step repainting only that button's cell. Buttons are
 * matched by process id and action; their index serves only for repainting.
 */
#include "performance/SessionActionsDelegate.h"

#include "performance/StatStyle.h"
#include "ui/ActionButtonStyle.h"
#include "ui/Contrast.h"
#include "ui/FocusRing.h"
#include "ui/LayoutMetrics.h"

#include <QAbstractItemView>
#include <QEasingCurve>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>

namespace {
constexpr int spacing = 4;

QString label(SessionActionsDelegate::Action action)
{
    return action == SessionActionsDelegate::Action::cancel ? QStringLiteral("Cancel") : QStringLiteral("Kill");
}

QString toolTip(SessionActionsDelegate::Action action)
{
    return action == SessionActionsDelegate::Action::cancel
               ? QStringLiteral("Cancel query (pg_cancel_backend)")
               : QStringLiteral("Terminate connection (pg_terminate_backend)");
}

// The colour a row is filled with under the buttons.
QColor rowBackground(const QStyleOptionViewItem &option)
{
    // Follows the row's active state so the colour matches the group the row is drawn in;
    // selection takes precedence over alternate shading.
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    if (option.state & QStyle::State_Selected)
        return option.palette.color(group, QPalette::Highlight);
    if (option.features & QStyleOptionViewItem::Alternate)
        return option.palette.color(group, QPalette::AlternateBase);
    return option.palette.color(group, QPalette::Base);
}

// Only Kill gets its own active colour, red adjusted to stay readable on this row's background;
// Cancel keeps the default style.
ActionButtonStyle style(SessionActionsDelegate::Action action, const QStyleOptionViewItem &option)
{
    ActionButtonStyle style;
    if (action == SessionActionsDelegate::Action::kill)
        style.activeColor = Contrast::readable(StatStyle::red(), rowBackground(option));
    return style;
}

QVariantAnimation *fade(QObject *parent)
{
    auto *animation = new QVariantAnimation(parent);
    animation->setDuration(100);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    return animation;
}
} // namespace

SessionActionsDelegate::SessionActionsDelegate(QAbstractItemView *view, int pidRole)
    : CellBackgroundDelegate(view), m_view(view), m_pidRole(pidRole), m_fadeIn(fade(this)), m_fadeOut(fade(this))
{
    connect(m_fadeIn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverProgress = value.toReal();
        repaint(m_hovered);
    });
    connect(m_fadeOut, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_fadeProgress = value.toReal();
        repaint(m_fading);
    });
    // Tracking makes the viewport send moves without a pressed button, which hover needs; the
    // filter on the view takes its key presses and the one on the viewport takes mouse events.
    m_view->setMouseTracking(true);
    m_view->viewport()->installEventFilter(this);
    m_view->installEventFilter(this);
}

QColor SessionActionsDelegate::restingInk(Action action, const QStyleOptionViewItem &option)
{
    // Computed as paint does at rest; Kill's colour was already made readable inside style, so
    // only Cancel's ink is adjusted here.
    const QColor ink = style(action, option).foreground(option.palette, false, false);
    if (action == Action::kill)
        return ink;
    return Contrast::readable(ink, rowBackground(option));
}

QRect SessionActionsDelegate::buttonRect(const QRect &cell, Action action)
{
    // Both buttons as wide and high as their labels, side by side, centred
    // in the cell.
    const ButtonMetrics metrics = buttonMetrics();
    // Example: Cancel 40, Kill 22 and the 4-pixel gap make 66; in a cell at x 100 that is 120
    // wide, Cancel starts at 100 + 54 / 2 = 127 and Kill at 127 + 40 + 4 = 171.
    const int left = cell.left() + (cell.width() - (metrics.cancelWidth + spacing + metrics.killWidth)) / 2;
    const int top = cell.top() + (cell.height() - metrics.height) / 2;
    if (action == Action::cancel)
        return QRect(left, top, metrics.cancelWidth, metrics.height);
    return QRect(left + metrics.cancelWidth + spacing, top, metrics.killWidth, metrics.height);
}

// Measured once per font rather than twice for every painted cell.
SessionActionsDelegate::ButtonMetrics SessionActionsDelegate::buttonMetrics()
{
    // Shared by all instances; a height of -1 marks not yet measured, and a change of the caption
    // font measures again.
    static QFont measuredFont;
    static ButtonMetrics measured{-1, -1, -1};
    const QFont font = StatStyle::caption();
    if (measured.height < 0 || font != measuredFont) {
        const QFontMetrics metrics(font);
        measured = {metrics.horizontalAdvance(label(Action::cancel)), metrics.horizontalAdvance(label(Action::kill)),
                    metrics.height()};
        measuredFont = font;
    }
    return measured;
}

void SessionActionsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    paintBackground(painter, option, index);
    const qint64 pid = index.data(m_pidRole).toLongLong();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(StatStyle::caption());
    // The ring shows where the keyboard is: on the current cell of a
    // focused table.
    const bool keyboardHere = (option.state & QStyle::State_HasFocus) && m_view->hasFocus();
    for (Action action : {Action::cancel, Action::kill}) {
        // The process id gives each drawn button its identity for the hover and press comparisons;
        // the Button built here carries no index, which the comparison ignores.
        const Button button{pid, action, {}};
        const bool hovered = m_hovered == button;
        // The pressed look shows only while the pointer is still over the pressed button.
        const bool pressed = m_down && m_pressed == button;
        const ActionButtonStyle buttonStyle = style(action, option);
        const QColor fill = buttonStyle.background(option.palette, pressed, hovered, hoverProgress(button));
        QColor ink = buttonStyle.foreground(option.palette, pressed, hovered, hoverProgress(button));
        if (action == Action::cancel)
            ink = Contrast::readable(ink, rowBackground(option));
        const QRect rect = buttonRect(option.rect, action);
        if (fill.alpha() > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect), LayoutMetrics::smallCornerRadius, LayoutMetrics::smallCornerRadius);
            painter->fillPath(path, fill);
        }
        painter->setPen(ink);
        painter->drawText(rect, Qt::AlignCenter, label(action));
        if (keyboardHere && action == keyboardActionAt(index)) {
            painter->setPen(QPen(Contrast::readable(option.palette.color(QPalette::Highlight), rowBackground(option), 3),
                                 FocusRing::width));
            painter->setBrush(Qt::NoBrush);
            // The pen is centred on the path, so moving the edges in by half its width keeps the
            // ring's outer edge 2 pixels beyond the button's sides and 1 beyond its top and
            // bottom.
            const qreal inset = FocusRing::width / 2;
            painter->drawRoundedRect(QRectF(rect).adjusted(-2 + inset, -1 + inset, 2 - inset, 1 - inset),
                                     LayoutMetrics::smallCornerRadius, LayoutMetrics::smallCornerRadius);
        }
    }
    painter->restore();
}

bool SessionActionsDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip) {
        for (Action action : {Action::cancel, Action::kill}) {
            const QRect rect = buttonRect(option.rect, action);
            // Passing the button's rect makes the tooltip hide once the pointer leaves that
            // button; elsewhere in the cell the base class answers.
            if (rect.contains(event->pos())) {
                QToolTip::showText(event->globalPos(), toolTip(action), view->viewport(), rect);
                return true;
            }
        }
    }
    return CellBackgroundDelegate::helpEvent(event, view, option, index);
}

SessionActionsDelegate::Action SessionActionsDelegate::keyboardAction() const
{
    return keyboardActionAt(m_view->currentIndex());
}

SessionActionsDelegate::Action SessionActionsDelegate::keyboardActionAt(const QModelIndex &cell) const
{
    // Gives Kill only for the one cell stored in m_killCell; an invalid cell, or no stored cell,
    // gives Cancel.
    return cell.isValid() && m_killCell.isValid() && QModelIndex(m_killCell) == cell ? Action::kill : Action::cancel;
}

void SessionActionsDelegate::setKeyboardAction(const QModelIndex &cell, Action action)
{
    // Only a Kill cell is remembered, and choosing Cancel clears it; just that cell is repainted
    // to move the ring.
    m_killCell = action == Action::kill ? QPersistentModelIndex(cell) : QPersistentModelIndex();
    m_view->viewport()->update(m_view->visualRect(cell));
}

bool SessionActionsDelegate::handleKey(QKeyEvent *event)
{
    // The filter runs before the view handles the key, so this is the cell the key was pressed in;
    // a Kill cell that the previous key moved away from is cleared first.
    const QModelIndex current = m_view->currentIndex();
    if (m_killCell.isValid() && QModelIndex(m_killCell) != current)
        setKeyboardAction(m_killCell, Action::cancel); // the keyboard left that cell
    if (!current.isValid() || m_view->itemDelegateForIndex(current) != this)
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const Action action = keyboardActionAt(current);
    // Right on Kill or Left on Cancel is not consumed, so the view moves to the neighbouring cell
    // as usual.
    if (key == Qt::Key_Right && modifiers == Qt::NoModifier && action == Action::cancel) {
        setKeyboardAction(current, Action::kill);
        return true;
    }
    if (key == Qt::Key_Left && modifiers == Qt::NoModifier && action == Action::kill) {
        setKeyboardAction(current, Action::cancel);
        return true;
    }
    const bool press = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    // A press acts on the button holding the ring and is consumed so the view does not also handle
    // it.
    if (press && modifiers == Qt::NoModifier) {
        const qint64 pid = current.data(m_pidRole).toLongLong();
        if (action == Action::cancel)
            emit cancelClicked(pid);
        else
            emit killClicked(pid);
        return true;
    }
    return false;
}

bool SessionActionsDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::KeyPress)
            return handleKey(static_cast<QKeyEvent *>(event));
        return false;
    }
    if (watched != m_view->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const std::optional<Button> button = buttonAt(mouse->position().toPoint());
        setHovered(button);
        // While a button is held the move is consumed, and m_down follows whether the pointer is
        // back over that button, repainting only when this changes.
        if (m_pressed) {
            const bool down = button == m_pressed;
            if (down != m_down) {
                m_down = down;
                repaint(m_pressed);
            }
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress:
    // A double click is handled as a press, so a quick second click still presses the button.
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A click moves the keyboard: the ring starts on Cancel again.
        if (m_killCell.isValid())
            setKeyboardAction(m_killCell, Action::cancel);
        // Other mouse buttons, and presses off a button, go to the view as usual.
        if (mouse->button() != Qt::LeftButton)
            return false;
        const std::optional<Button> button = buttonAt(mouse->position().toPoint());
        if (!button)
            return false;
        // The press belongs to the button: the row's selection stays as it is.
        m_pressed = button;
        m_down = true;
        repaint(m_pressed);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressed)
            return false;
        const Button pressed = *m_pressed;
        // A click counts only when released over the same pid and action that was pressed; the
        // release is consumed either way, since the press was.
        const bool clicked = buttonAt(mouse->position().toPoint()) == pressed;
        m_pressed.reset();
        m_down = false;
        repaint(pressed);
        if (clicked) {
            if (pressed.action == Action::cancel)
                emit cancelClicked(pressed.pid);
            else
                emit killClicked(pressed.pid);
        }
        return true;
    }
    case QEvent::Leave:
        setHovered(std::nullopt);
        return false;
    default:
        return false;
    }
}

std::optional<SessionActionsDelegate::Button> SessionActionsDelegate::buttonAt(const QPoint &position) const
{
    const QModelIndex index = m_view->indexAt(position);
    if (!index.isValid() || m_view->itemDelegateForIndex(index) != this)
        return std::nullopt;
    const QRect cell = m_view->visualRect(index);
    for (Action action : {Action::cancel, Action::kill}) {
        if (buttonRect(cell, action).contains(position))
            return Button{index.data(m_pidRole).toLongLong(), action, index};
    }
    return std::nullopt;
}

void SessionActionsDelegate::setHovered(std::optional<Button> button)
{
    if (button == m_hovered)
        return;
    const qreal leftAt = m_hoverProgress;
    // The button being left fades out from where its fade-in had reached; a button still fading
    // from before is cut off, and its cell is repainted so it draws at rest.
    if (m_hovered) {
        m_fadeOut->stop();
        repaint(m_fading);
        m_fading = m_hovered;
        m_fadeProgress = leftAt;
        m_fadeOut->setStartValue(leftAt);
        m_fadeOut->setEndValue(0.0);
        m_fadeOut->start();
    }
    m_fadeIn->stop();
    m_hovered = std::move(button);
    // Back onto the button that is still fading out: go on from where it is.
    m_hoverProgress = m_hovered && m_fading == m_hovered ? m_fadeProgress : 0.0;
    if (m_hovered) {
        if (m_fading == m_hovered) {
            m_fadeOut->stop();
            m_fading.reset();
        }
        m_fadeIn->setStartValue(m_hoverProgress);
        m_fadeIn->setEndValue(1.0);
        m_fadeIn->start();
    }
    repaint(m_hovered);
}

void SessionActionsDelegate::repaint(const std::optional<Button> &button) const
{
    // Buttons built in paint carry no index, and a removed row's persistent index turns invalid;
    // both are skipped.
    if (button && button->index.isValid())
        m_view->viewport()->update(m_view->visualRect(button->index));
}

qreal SessionActionsDelegate::hoverProgress(const Button &button) const
{
    // The hovered button's progress wins over the fading one's, and any other button is at rest.
    if (m_hovered == button)
        return m_hoverProgress;
    if (m_fading == button)
        return m_fadeProgress;
    return 0;
}
