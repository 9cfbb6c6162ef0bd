#include "ui/ConfirmationBox.h"

#include "ui/RingedPushButton.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace {
// Room a title bar takes besides its text: the window icon and the close,
// maximise and minimise buttons with their margins.
constexpr int titleBarDecorations = 160;
} // namespace

ConfirmationBox::ConfirmationBox(const QString &title, const QString &message, const QString &actionText,
                                 QWidget *parent)
    : QMessageBox(parent)
{
    setIcon(QMessageBox::Warning);
    setTextFormat(Qt::PlainText);
    setText(title);
    setWindowTitle(title);
    setInformativeText(message);
    // Buttons of our own, which show where the keyboard is.
    m_action = new RingedPushButton(actionText);
    addButton(m_action, QMessageBox::DestructiveRole);
    m_cancel = new RingedPushButton(tr("Cancel"));
    addButton(m_cancel, QMessageBox::RejectRole);
    setDefaultButton(m_cancel);
    setEscapeButton(m_cancel);
}

bool ConfirmationBox::isConfirmed() const
{
    return clickedButton() == m_action;
}

int ConfirmationBox::widthForTitle(const QString &title)
{
    // Title bars commonly draw their text in bold.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + titleBarDecorations;
}

void ConfirmationBox::showEvent(QShowEvent *event)
{
    // A pushed button becomes the default while it holds the focus: put the
    // safe choice back before every showing.
    setDefaultButton(m_cancel);
    m_cancel->setFocus(Qt::OtherFocusReason);
    QMessageBox::showEvent(event);
    widenForTitle();
}

bool ConfirmationBox::event(QEvent *event)
{
    const bool handled = QMessageBox::event(event);
    // The message box fits itself to its text again on every layout request,
    // also after it is on screen: widen it once more each time.
    if (event->type() == QEvent::LayoutRequest && isVisible())
        widenForTitle();
    return handled;
}

void ConfirmationBox::widenForTitle()
{
    // The message box sizes itself for its text only; widen it (within the
    // screen) so that the desktop need not cut the title.
    int wanted = widthForTitle(windowTitle());
    if (const QScreen *screen = this->screen())
        wanted = qMin(wanted, screen->availableGeometry().width());
    if (width() < wanted) {
        layout()->activate();
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(wanted) : this->height();
        setFixedSize(wanted, height);
    }
}
