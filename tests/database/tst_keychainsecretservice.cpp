#include "database/AppState.h"
#include "database/ConnectionManager.h"
#include "database/KeychainSecretStore.h"
#include "database/SecretStoreError.h"

#include "FakeAdapterFactory.h"
#include "TaskWait.h"
#include "TestSettings.h"

#include <QCoroTask>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace {

const QString service = QStringLiteral("TarnelSQLTests");
const QString baseKey = QStringLiteral("tarnel_saved_connections");
const QString keyringPassword = QStringLiteral("keyring-password");
const QString secretsService = QStringLiteral("org.freedesktop.secrets");
const QString secretsPath = QStringLiteral("/org/freedesktop/secrets");
const QDBusObjectPath loginCollection(QStringLiteral("/org/freedesktop/secrets/collection/login"));

// The Secret Service's (oayays) secret, as its unlock call takes it.
struct ServiceSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &argument, const ServiceSecret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ServiceSecret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

ConnectionConfig config(const QUuid &id, const QString &name)
{
    return ConnectionConfig{id, name, QStringLiteral("localhost"), 5432, QStringLiteral("postgres"),
                            QString(), ConnectionConfig::SSLMode::prefer};
}

} // namespace

Q_DECLARE_METATYPE(ServiceSecret)

// The keychain store and the saved passwords against a real Secret Service:
// gnome-keyring in a private D-Bus session, without a display, so that the
// desktop's unlock prompt fails as one the user dismisses.
class TestKeychainSecretService : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QProcess m_monitor;
    QByteArray m_busAddress;
    std::unique_ptr<TestSettings> m_settings;

    // Unlock prompts shown since the monitor started: each is one call of a
    // prompt's Prompt method on the bus.
    int promptsShown()
    {
        // Everything sent before this marker call is on the monitor's output
        // once the marker is.
        const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("NameHasOwner"));
        call.setArguments({marker});
        QDBusConnection::sessionBus().call(call);
        QByteArray seen;
        const bool arrived = QTest::qWaitFor([&] {
            seen += m_monitor.readAllStandardOutput();
            return seen.contains(marker.toUtf8());
        }, 20000);
        if (!arrived)
            return -1;
        m_monitorOutput += seen;
        return int(m_monitorOutput.count("member=Prompt"));
    }
    QByteArray m_monitorOutput;

    void startPromptMonitor()
    {
        m_monitorOutput.clear();
        m_monitor.start(QStandardPaths::findExecutable(QStringLiteral("dbus-monitor")),
                        {QStringLiteral("--address"), QString::fromUtf8(m_busAddress),
                         QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Prompt',member='Prompt'"),
                         QStringLiteral("type='method_call',interface='org.freedesktop.DBus',member='NameHasOwner'")});
        QVERIFY(m_monitor.waitForStarted());
        // It prints the loss of its own bus name once it monitors.
        QByteArray seen;
        QVERIFY(QTest::qWaitFor([&] {
            seen += m_monitor.readAllStandardOutput();
            return seen.contains("member=NameLost");
        }, 20000));
    }

    void stopPromptMonitor()
    {
        m_monitor.terminate();
        m_monitor.waitForFinished(5000);
    }

    static QDBusMessage call(const QString &interface, const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(secretsService, secretsPath, interface, method);
        message.setArguments(arguments);
        return QDBusConnection::sessionBus().call(message);
    }

    void lock()
    {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
                                        {QVariant::fromValue(QList<QDBusObjectPath>{loginCollection})});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

    // As the user typing the keyring's password.
    void unlock()
    {
        const QDBusMessage opened = call(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
                                         {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        QVERIFY2(opened.type() == QDBusMessage::ReplyMessage, qPrintable(opened.errorMessage()));
        const ServiceSecret secret{opened.arguments().at(1).value<QDBusObjectPath>(), {}, keyringPassword.toUtf8(),
                                   QStringLiteral("text/plain")};
        const QDBusMessage reply =
            call(QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"), QStringLiteral("UnlockWithMasterPassword"),
                 {QVariant::fromValue(loginCollection), QVariant::fromValue(secret)});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

    static std::optional<QString> read(KeychainSecretStore &store, const QString &key)
    {
        return TaskWait::wait(store.read(key));
    }

private slots:
    void initTestCase()
    {
        const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (busDaemon.isEmpty() || keyringDaemon.isEmpty())
            QSKIP("dbus-daemon and gnome-keyring-daemon are needed (scripts/install-deps installs them)");
        qDBusRegisterMetaType<ServiceSecret>();

        // No display for anything the bus starts: the unlock prompt fails.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        // Both end with this process, also when it crashes.
        for (QProcess *process : {&m_bus, &m_keyring, &m_monitor})
            process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_bus.setProcessEnvironment(environment);
        m_bus.start(busDaemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForReadyRead(10000));
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        m_busAddress = address;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));

        // A login keyring with a known password, unlocked.
        m_keyring.setProcessEnvironment(environment);
        m_keyring.start(keyringDaemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                        QStringLiteral("--components=secrets")});
        QVERIFY(m_keyring.waitForStarted());
        m_keyring.write(keyringPassword.toUtf8());
        m_keyring.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsService), 10000);

        m_settings = std::make_unique<TestSettings>();
    }

    void cleanupTestCase()
    {
        for (QProcess *process : {&m_monitor, &m_keyring, &m_bus}) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
        }
    }

    void init()
    {
        if (m_settings)
            m_settings->reset();
    }

    // What the store answers: a stored text, nothing for a missing entry, a
    // removal of a missing entry as done. A write to a locked keychain whose
    // prompt is dismissed fails as "locked"; so does a read of an entry that
    // is there (the library answers "nothing" for it), while a missing entry
    // still reads as nothing.
    void storeAnswers()
    {
        KeychainSecretStore store(service);
        const QString key = QStringLiteral("answers");
        TaskWait::wait(store.write(key, QStringLiteral("pw-alpha")));
        QCOMPARE(read(store, key), QStringLiteral("pw-alpha"));
        QCOMPARE(read(store, QStringLiteral("missing")), std::nullopt);
        TaskWait::wait(store.remove(QStringLiteral("missing")));

        lock();
        // Left unlocked for the next test, also when this one fails.
        auto unlockAfter = qScopeGuard([this] { unlock(); });
        try {
            (void)read(store, key);
            QFAIL("a read of a locked entry answered");
        } catch (const SecretStoreError &error) {
            QCOMPARE(error.reason(), SecretStoreError::Reason::locked);
        }
        QCOMPARE(read(store, QStringLiteral("missing")), std::nullopt);
        try {
            TaskWait::wait(store.write(QStringLiteral("other"), QStringLiteral("pw-bravo")));
            QFAIL("a write to a locked keychain succeeded");
        } catch (const SecretStoreError &error) {
            QCOMPARE(error.reason(), SecretStoreError::Reason::locked);
        }
        unlockAfter.dismiss();
        unlock();
        QCOMPARE(read(store, key), QStringLiteral("pw-alpha"));
        TaskWait::wait(store.remove(key));
        QCOMPARE(read(store, key), std::nullopt);
    }

    // Two connections' passwords saved (as earlier versions kept them), the
    // keychain locked at launch and its unlock prompt dismissed; then the
    // keychain is unlocked and a password saved: the other connection keeps
    // its password.
    void dismissedUnlockKeepsOtherPasswords()
    {
        const QUuid idA = QUuid::createUuid();
        const QUuid idB = QUuid::createUuid();
        auto keychain = std::make_shared<KeychainSecretStore>(service);
        const QString dictionary = QStringLiteral(R"({"%1":"pw-alpha","%2":"pw-bravo"})")
                                       .arg(idA.toString(QUuid::WithoutBraces).toUpper(),
                                            idB.toString(QUuid::WithoutBraces).toUpper());
        TaskWait::wait(keychain->write(baseKey + QStringLiteral("_passwords"), dictionary));

        lock();
        {
            ConnectionManager manager(baseKey, keychain);
            manager.addConnection(config(idA, QStringLiteral("a")));
            manager.addConnection(config(idB, QStringLiteral("b")));
            QCoro::waitFor(manager.loadPasswords());
            QVERIFY(manager.passwords().isEmpty());
            unlock();
            manager.setPassword(QStringLiteral("pw-alpha-2"), idA);
            // The open keychain is read again, and the other password taken in.
            QTest::qWaitFor([&manager, &idB] { return manager.password(idB).has_value(); });
        }

        ConnectionManager next(baseKey, keychain);
        QCoro::waitFor(next.loadPasswords());
        QCOMPARE(next.password(idA), QStringLiteral("pw-alpha-2"));
        QCOMPARE(next.password(idB), QStringLiteral("pw-bravo"));
    }

    // Two saved passwords, the keychain locked at launch, each unlock prompt
    // dismissed. The launch reads only the restored connection's password:
    // one prompt, not one per saved password. Once the keychain is unlocked,
    // a connect that needs a password reads it again, without a prompt.
    void lockedKeychainAsksOncePerNeed()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-monitor")).isEmpty())
            QSKIP("dbus-monitor is needed (scripts/install-deps installs it)");
        const QUuid idA = QUuid::createUuid();
        const QUuid idB = QUuid::createUuid();
        auto keychain = std::make_shared<KeychainSecretStore>(service);
        FakeAdapterFactory factory;
        factory.configure = [](FakeAdapter &adapter) { adapter.databases = {QStringLiteral("postgres")}; };
        {
            ConnectionManager saved(baseKey, keychain);
            saved.addConnection(config(idA, QStringLiteral("a")));
            saved.addConnection(config(idB, QStringLiteral("b")));
            saved.setLastActiveConnectionId(idA);
            saved.saveDatabaseCache();
        }
        const QString entry = baseKey + QStringLiteral("_password_");
        TaskWait::wait(keychain->write(entry + idA.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("pw-alpha")));
        TaskWait::wait(keychain->write(entry + idB.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("pw-bravo")));

        lock();
        startPromptMonitor();
        AppState launched(keychain, factory.function());
        QCoro::waitFor(launched.restoreLastConnection());
        QVERIFY(factory.created.isEmpty());
        QCOMPARE(promptsShown(), 1);
        // The user is told why the last connection did not open.
        QCOMPARE(launched.connectionError(),
                 AppState::restoreUnreadText(QStringLiteral("a"), SecretStoreError::Reason::locked));
        QCOMPARE(launched.connectionManager()->passwordReadFailure(idA), SecretStoreError::Reason::locked);

        // A connect on the other connection while still locked: one prompt,
        // and its password known to be unread, not missing.
        QCOMPARE(TaskWait::wait(launched.connectionManager()->fetchPassword(idB)), std::nullopt);
        QCOMPARE(promptsShown(), 2);
        QCOMPARE(launched.connectionManager()->passwordReadFailure(idB), SecretStoreError::Reason::locked);

        unlock();
        QCOMPARE(TaskWait::wait(launched.connectionManager()->fetchPassword(idB)), QStringLiteral("pw-bravo"));
        QCOMPARE(TaskWait::wait(launched.connectionManager()->fetchPassword(idA)), QStringLiteral("pw-alpha"));
        QCOMPARE(promptsShown(), 2);
        QCOMPARE(launched.connectionManager()->passwordReadFailure(idB), std::nullopt);
        stopPromptMonitor();

        // The next launch, unlocked, restores with the saved password.
        AppState next(keychain, factory.function());
        QCoro::waitFor(next.restoreLastConnection());
        QCOMPARE(factory.created.value(0) ? factory.created.value(0)->lastPassword : QString(), QStringLiteral("pw-alpha"));
        QCOMPARE(next.connectionManager()->password(idB), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestKeychainSecretService)
#include "tst_keychainsecretservice.moc"
