#include "database/KeychainSecretStore.h"

#include "TestSettings.h"

#include <QCoroTask>
#include <QSettings>
#include <QTest>

// Without a reachable keychain service nothing may be stored anywhere else:
// reads find nothing, writes report failure and leave no clear-text copy.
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
        QCOMPARE(QCoro::waitFor(store.write(QStringLiteral("key"), QStringLiteral("hunter2"))), false);
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("key"))), std::nullopt);
        QVERIFY(QSettings().allKeys().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKeychainSecretStore)
#include "tst_keychainsecretstore.moc"
