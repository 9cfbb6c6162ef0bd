/*
 * Drives NewConnectionSheet through its fields and buttons and checks what it hands to the save
 * callback, which receives the built config and a password. The sheet is built from an optional
 * existing config, a stored password and that callback; an empty optional means a new connection.
 * The tests cover how the port text is read, which blank fields block saving and the defaults of a
 * new connection. They also check that editing keeps the stored password and that cancelling calls
 * nothing.
 */
#include "shell/NewConnectionSheet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestConnectionSheet : public QObject
{
    Q_OBJECT

private slots:
    // Text that is a whole integer, optionally with a plus sign, is taken as is, even outside 1 to
    // 65535; such values (0, 65536, -1) stay as the port but disable Save. Anything else falls
    // back to 5432 and leaves Save enabled: blanks around digits, letters, a lone sign, a number
    // past 64 bits or non-ASCII digits.
    void portText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("port");
        QTest::addColumn<bool>("canSave");
        QTest::newRow("default") << "5432" << qint64(5432) << true;
        QTest::newRow("other") << "6543" << qint64(6543) << true;
        QTest::newRow("plus sign") << "+5433" << qint64(5433) << true;
        QTest::newRow("empty") << "" << qint64(5432) << true;
        QTest::newRow("letters") << "abc" << qint64(5432) << true;
        QTest::newRow("leading blank") << " 5433" << qint64(5432) << true;
        QTest::newRow("trailing blank") << "5433 " << qint64(5432) << true;
        QTest::newRow("lone sign") << "-" << qint64(5432) << true;
        QTest::newRow("zero") << "0" << qint64(0) << false;
        QTest::newRow("highest") << "65535" << qint64(65535) << true;
        QTest::newRow("too high") << "65536" << qint64(65536) << false;
        QTest::newRow("negative") << "-1" << qint64(-1) << false;
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << qint64(5432) << true;
        QTest::newRow("arabic-indic digits") << "٥٤٣٣" << qint64(5432) << true;
    }

    void portText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, port);
        QFETCH(bool, canSave);
        NewConnectionSheet sheet(std::nullopt, QString(), {});
        // A user name is typed first so that only the port decides whether Save is enabled.
        QTest::keyClicks(sheet.usernameField(), "alice");
        // Clearing first makes the row's text the field's whole content.
        sheet.portField()->clear();
        sheet.portField()->insert(text);
        QCOMPARE(sheet.portNumber(), port);
        // makeConfig carries the same number, so out-of-range ports are not clamped.
        QCOMPARE(sheet.makeConfig().port, port);
        QCOMPARE(sheet.saveButton()->isEnabled(), canSave);
    }

    // A blank name saves the host as the name, but a name of spaces counts as given and is kept.
    // Host and user name must not be blank; spaces and tabs count as blank, a line break does not.
    // The saved host keeps its surrounding spaces.
    void blankFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("canSave");
        QTest::addColumn<QString>("savedName");
        QTest::newRow("nothing typed") << "" << "localhost" << "" << false << "";
        QTest::newRow("only user name") << "" << "localhost" << "alice" << true << "localhost";
        QTest::newRow("blank name kept") << "  " << "localhost" << "alice" << true << "  ";
        QTest::newRow("blank host") << "" << " \t" << "alice" << false << "";
        QTest::newRow("blank user name") << "" << "localhost" << "   " << false << "";
        QTest::newRow("host with blanks kept") << "" << " db " << "alice" << true << " db ";
        QTest::newRow("line break is not blank") << "" << "\n" << "alice" << true << "\n";
    }

    void blankFields()
    {
        QFETCH(QString, name);
        QFETCH(QString, host);
        QFETCH(QString, username);
        QFETCH(bool, canSave);
        QFETCH(QString, savedName);
        std::optional<ConnectionConfig> saved;
        NewConnectionSheet sheet(std::nullopt, QString(),
                                 [&](const ConnectionConfig &config, const QString &) { saved = config; });
        sheet.nameField()->setText(name);
        sheet.hostField()->setText(host);
        sheet.usernameField()->setText(username);
        QCOMPARE(sheet.saveButton()->isEnabled(), canSave);
        // A click on a disabled Save delivers nothing, so the callback runs exactly when canSave
        // holds.
        QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
        QCOMPARE(saved.has_value(), canSave);
        if (canSave) {
            QCOMPARE(saved->name, savedName);
            QCOMPARE(saved->host, host);
        }
    }

    // A new connection with only a user name typed, saved with the keyboard.
    void newConnectionDefaults()
    {
        std::optional<ConnectionConfig> saved;
        // It starts non-empty so that the final compare proves the callback set an empty password.
        QString savedPassword = "unset";
        NewConnectionSheet sheet(std::nullopt, QString(), [&](const ConnectionConfig &config, const QString &pw) {
            saved = config;
            savedPassword = pw;
        });
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.windowTitle(), QStringLiteral("New Connection"));
        QVERIFY(!sheet.saveButton()->isEnabled());
        QTest::keyClicks(sheet.usernameField(), "postgres");
        QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
        QVERIFY(saved);
        QVERIFY(!saved->id.isNull());
        // The name falls back to the host; port 5432, no database and SSL mode prefer are the
        // new-connection defaults, and saving closes the sheet as Accepted.
        QCOMPARE(saved->name, QStringLiteral("localhost"));
        QCOMPARE(saved->host, QStringLiteral("localhost"));
        QCOMPARE(saved->port, 5432);
        QCOMPARE(saved->database, QString());
        QCOMPARE(saved->sslMode, ConnectionConfig::SSLMode::prefer);
        QCOMPARE(savedPassword, QString());
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QCOMPARE(sheet.sslModePicker()->itemText(0), QStringLiteral("Disable"));
        QCOMPARE(sheet.sslModePicker()->itemText(2), QStringLiteral("Require"));
    }

    // In edit mode an untyped password hands back the stored one, and typed text replaces it.
    void editPassword_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("handedBack");
        QTest::newRow("nothing typed keeps stored") << "" << "stored";
        QTest::newRow("typed replaces") << "new" << "new";
    }

    void editPassword()
    {
        QFETCH(QString, typed);
        QFETCH(QString, handedBack);
        ConnectionConfig existing;
        existing.id = QUuid::createUuid();
        existing.name = "Prod";
        existing.host = "db";
        existing.port = 6000;
        existing.username = "bob";
        existing.database = "app";
        existing.sslMode = ConnectionConfig::SSLMode::require;
        std::optional<ConnectionConfig> saved;
        QString password;
        NewConnectionSheet sheet(existing, "stored", [&](const ConnectionConfig &config, const QString &pw) {
            saved = config;
            password = pw;
        });
        QCOMPARE(sheet.windowTitle(), QStringLiteral("Edit Connection"));
        QCOMPARE(sheet.passwordField()->text(), QString());
        QCOMPARE(sheet.passwordField()->placeholderText(), QStringLiteral("leave blank to keep saved password"));
        QCOMPARE(sheet.portField()->text(), QStringLiteral("6000"));
        QTest::keyClicks(sheet.passwordField(), typed);
        QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
        QVERIFY(saved);
        // The whole config, id included, comes back unchanged when only the password field is
        // touched.
        QCOMPARE(*saved, existing); // same id: the caller replaces the record
        QCOMPARE(password, handedBack);
    }

    void cancelHandsNothingOver()
    {
        bool called = false;
        NewConnectionSheet sheet(std::nullopt, QString(), [&](const ConnectionConfig &, const QString &) {
            called = true;
        });
        sheet.open();
        QTest::keyClicks(sheet.usernameField(), "alice");
        // Cancel closes the sheet as Rejected without calling the callback, even with a valid user
        // name typed.
        QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
        QVERIFY(!called);
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
    }
};

// QTEST_MAIN creates a QApplication, which the sheet's widgets need.
QTEST_MAIN(TestConnectionSheet)
#include "tst_connectionsheet.moc"
