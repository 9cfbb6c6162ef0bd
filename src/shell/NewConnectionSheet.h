#pragma once

#include "database/ConnectionConfig.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

// The window-modal sheet in which a saved connection is created or edited.
// It never touches storage: Save hands the record and a password to
// `onSave` and closes the sheet; Cancel closes it and hands nothing over.
class NewConnectionSheet : public QDialog
{
    Q_OBJECT
public:
    using SaveCallback = std::function<void(const ConnectionConfig &, const QString &password)>;

    NewConnectionSheet(std::optional<ConnectionConfig> existing, QString existingPassword, SaveCallback onSave,
                       QWidget *parent = nullptr);

    // The port the Port text stands for: an optional sign and decimal digits
    // within 64 bits; anything else, or nothing, gives 5432.
    static qint64 portNumber(const QString &text);
    qint64 portNumber() const;

    // The record the fields describe. A new connection gets a fresh id at
    // every call.
    ConnectionConfig makeConfig() const;
    bool canSave() const;
    void save();

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *hostField() const { return m_host; }
    QLineEdit *portField() const { return m_port; }
    QLineEdit *usernameField() const { return m_username; }
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *databaseField() const { return m_database; }
    QComboBox *sslModePicker() const { return m_sslMode; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void updateSaveButton();

    std::optional<ConnectionConfig> m_existing;
    QString m_existingPassword;
    SaveCallback m_onSave;
    QLineEdit *m_name;
    QLineEdit *m_host;
    QLineEdit *m_port;
    QLineEdit *m_username;
    QLineEdit *m_password;
    QLineEdit *m_database;
    QComboBox *m_sslMode;
    QPushButton *m_save;
    QPushButton *m_cancel;
};
