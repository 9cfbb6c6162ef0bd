/*
 * Builds the password dialog for a connection: a bold title naming the connection, an optional
 * note, a masked field and Cancel/Connect buttons, with Connect as the default button. Connect
 * accepts and Cancel rejects; the caller reads `password()` afterwards and may call
 * `clearPassword` to empty the field. Setting the connection name also widens the dialog so that
 * its title fits, within the screen.
 */
#include "shell/PasswordPrompt.h"

#include "ui/ConfirmationBox.h"
#include "ui/RingedPushButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

PasswordPrompt::PasswordPrompt(const QString &connectionName, QWidget *parent)
    : QDialog(parent)
    , m_title(new QLabel(this))
    , m_note(new QLabel(this))
    , m_password(new QLineEdit(this))
    , m_connect(new RingedPushButton(tr("Connect"), this))
    , m_cancel(new RingedPushButton(tr("Cancel"), this))
{
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(300);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    // Stays hidden until `setNote` gets a non-empty text.
    m_note->hide();
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(tr("Password"));
    m_password->setAccessibleName(tr("Password"));
    m_connect->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_note);
    layout->addWidget(m_password);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_connect);
    layout->addLayout(buttons);

    connect(m_connect, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the title and the width through the same path that later renames use.
    setConnectionName(connectionName);
}

void PasswordPrompt::setConnectionName(const QString &name)
{
    m_title->setText(tr("Connect to ") + name);
    setWindowTitle(m_title->text());
    // Wide enough (within the screen) that the desktop need not cut the
    // window's title, which names the connection.
    int wanted = ConfirmationBox::widthForTitle(windowTitle());
    // The width is capped at the screen's available width and floored at 300: a wanted 520 on a
    // 1280-wide screen stays 520, and a wanted 200 becomes 300. With no screen the cap is skipped.
    if (const QScreen *screen = this->screen())
        wanted = qMin(wanted, screen->availableGeometry().width());
    setMinimumWidth(qMax(300, wanted));
}

void PasswordPrompt::setNote(const QString &note)
{
    m_note->setText(note);
    // An empty note hides the label, so it takes no room in the layout.
    m_note->setVisible(!note.isEmpty());
}

QString PasswordPrompt::noteText() const
{
    return m_note->text();
}

QString PasswordPrompt::titleText() const
{
    return m_title->text();
}

QString PasswordPrompt::password() const
{
    return m_password->text();
}

void PasswordPrompt::clearPassword()
{
    // Empties the field so the typed password does not stay in it.
    m_password->clear();
}
