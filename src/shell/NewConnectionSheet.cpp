/*
 * Builds the dialog for creating or editing a connection record, keeps Save enabled only while the
 * fields form a valid record, and on Save passes that record and a password to the caller's
 * callback. The fields start with default host, port and SSL mode, which are then overwritten by
 * the edited record if there is one. Every edit and picker change re-runs the validity check, and
 * `save` checks it again before it hands anything over.
 */
#include "shell/NewConnectionSheet.h"
#include "ui/RingedPushButton.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Returns the group box and, through `form`, the form layout inside it; the caller reuses one
// pointer for all three sections, so rows must be added before the next call.
QGroupBox *section(const QString &title, QFormLayout **form, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    *form = new QFormLayout(box);
    (*form)->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    return box;
}

QLineEdit *field(const QString &placeholder, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Upper-cases the first character and lower-cases the rest, so "verify-full" becomes
// "Verify-full"; an empty text is returned as it is.
QString capitalised(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1).toLower();
}

} // namespace

NewConnectionSheet::NewConnectionSheet(std::optional<ConnectionConfig> existing, QString existingPassword,
                                       SaveCallback onSave, QWidget *parent)
    : QDialog(parent)
    , m_existing(std::move(existing))
    , m_existingPassword(std::move(existingPassword))
    , m_onSave(std::move(onSave))
{
    setWindowModality(Qt::WindowModal);
    const QString title = m_existing ? tr("Edit Connection") : tr("New Connection");
    setWindowTitle(title);
    setMinimumWidth(420);

    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    m_name = field(tr("My Database"), this);
    m_host = field(tr("localhost"), this);
    m_port = field(tr("5432"), this);
    m_username = field(tr("postgres"), this);
    // When editing, an empty password means "keep the stored one", and `save` acts on that.
    m_password = field(m_existing ? tr("leave blank to keep saved password") : tr("optional"), this);
    m_password->setEchoMode(QLineEdit::Password);
    m_database = field(tr("postgres"), this);
    m_sslMode = new QComboBox(this);
    for (auto mode : ConnectionConfig::allSSLModes())
        m_sslMode->addItem(capitalised(ConnectionConfig::rawValue(mode)), QVariant::fromValue(int(mode)));

    QFormLayout *form = nullptr;
    auto *connection = section(tr("Connection"), &form, this);
    form->addRow(tr("Name"), m_name);
    form->addRow(tr("Host"), m_host);
    form->addRow(tr("Port"), m_port);
    layout->addWidget(connection);
    auto *authentication = section(tr("Authentication"), &form, this);
    form->addRow(tr("Username"), m_username);
    form->addRow(tr("Password"), m_password);
    layout->addWidget(authentication);
    auto *options = section(tr("Options"), &form, this);
    form->addRow(tr("Default Database"), m_database);
    form->addRow(tr("SSL Mode"), m_sslMode);
    layout->addWidget(options);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new RingedPushButton(tr("Cancel"), this);
    m_save = new RingedPushButton(tr("Save"), this);
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    // Initial values, then the edited record's values.
    m_host->setText(QStringLiteral("localhost"));
    m_port->setText(QStringLiteral("5432"));
    // Picker indexes are used as enum values here and below, so the items must be added in enum
    // order, which `allSSLModes` is taken to give.
    m_sslMode->setCurrentIndex(int(ConnectionConfig::SSLMode::prefer));
    if (m_existing) {
        m_name->setText(m_existing->name);
        m_host->setText(m_existing->host);
        m_port->setText(QString::number(m_existing->port));
        m_username->setText(m_existing->username);
        m_database->setText(m_existing->database);
        m_sslMode->setCurrentIndex(int(m_existing->sslMode));
    }

    // Every edit re-runs the validity check, so the enabled state of Save always follows what the
    // fields hold.
    for (QLineEdit *edit : {m_name, m_host, m_port, m_username, m_password, m_database})
        connect(edit, &QLineEdit::textChanged, this, &NewConnectionSheet::updateSaveButton);
    connect(m_sslMode, &QComboBox::currentIndexChanged, this, &NewConnectionSheet::updateSaveButton);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &NewConnectionSheet::save);
    // Sets Save's first state, because no text has changed yet.
    updateSaveButton();
}

qint64 NewConnectionSheet::portNumber(const QString &text)
{
    // Allows only an optional sign followed by decimal digits: "+80" gives 80 and "-1" gives -1,
    // while "", " 80" and "80a" all give 5432.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return 5432;
    bool ok = false;
    // A value too large for 64 bits fails the conversion and also falls back to 5432.
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 5432;
}

qint64 NewConnectionSheet::portNumber() const
{
    return portNumber(m_port->text());
}

ConnectionConfig NewConnectionSheet::makeConfig() const
{
    ConnectionConfig config;
    // An edited record keeps its id; a new one gets a fresh id at every call, so calling this
    // twice for a new connection gives two different ids.
    config.id = m_existing ? m_existing->id : QUuid::createUuid();
    // An empty name falls back to the host text.
    config.name = m_name->text().isEmpty() ? m_host->text() : m_name->text();
    config.host = m_host->text();
    config.port = portNumber();
    config.username = m_username->text();
    config.database = m_database->text();
    config.sslMode = ConnectionConfig::SSLMode(m_sslMode->currentData().toInt());
    return config;
}

bool NewConnectionSheet::canSave() const
{
    // Validity comes entirely from the record's own `isValid`; this builds a full record just to
    // ask it.
    return makeConfig().isValid();
}

void NewConnectionSheet::updateSaveButton()
{
    m_save->setEnabled(canSave());
}

void NewConnectionSheet::save()
{
    // Checked again here because `save` is public and can be called while the button is disabled.
    if (!canSave())
        return;
    // An empty field keeps the password passed in when the sheet was made.
    const QString password = m_password->text().isEmpty() ? m_existingPassword : m_password->text();
    if (m_onSave)
        m_onSave(makeConfig(), password);
    // The callback runs before the dialog closes, so it still sees the sheet open.
    accept();
}
