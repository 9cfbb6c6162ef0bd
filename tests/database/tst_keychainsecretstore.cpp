#include "database/KeychainSecretStore.h"
#include "database/SecretStoreError.h"

#include "TaskWait.h"
#include "TestSettings.h"

#include <QCoroTask>
#include <QSettings>
#include <QTest>

// Without a reachable keychain service nothing may be stored anywhere else:
// writes fail and leave no clear-text copy, and reads fail rather than report
// that nothing is stored.
class TestKeychainSecretStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Point every keychain back end at a bus that does not exist.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarnel-test-bus");
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    void unreachableKeychainStoresNothing()
    {
        TestSettings settings;
        KeychainSecretStore store(QStringLiteral("TarnelSQLTests-unreachable"));
        QVERIFY_THROWS_EXCEPTION(SecretStoreError,
                                 TaskWait::wait(store.write(QStringLiteral("key"), QStringLiteral("hunter2"))));
        QVERIFY_THROWS_EXCEPTION(SecretStoreError, TaskWait::wait(store.read(QStringLiteral("key"))));
        QVERIFY_THROWS_EXCEPTION(SecretStoreError, TaskWait::wait(store.remove(QStringLiteral("key"))));
        QVERIFY(QSettings().allKeys().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKeychainSecretStore)
#include "tst_keychainsecretstore.moc"
