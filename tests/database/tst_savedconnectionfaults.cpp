#include "database/AppState.h"
#include "database/ConnectionManager.h"
#include "database/MemorySecretStore.h"
#include "database/SecretStoreError.h"

#include "FakeAdapterFactory.h"
#include "TestSettings.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString baseKey = QStringLiteral("tarnel_saved_connections");
const QString unreadableText = QStringLiteral(
    "The saved connections could not be read. They are kept unchanged in the preferences file, and connections "
    "added now are saved beside them.");

QString writeFailedText(const QString &fileName)
{
    return QStringLiteral("Settings could not be saved to \u201C%1\u201D. Your changes are kept until TarnelSQL quits.")
        .arg(QDir::toNativeSeparators(fileName));
}

ConnectionConfig saved(const QString &name)
{
    return ConnectionConfig{QUuid::createUuid(), name, QStringLiteral("localhost"), 5432, QStringLiteral("postgres"),
                            QString(), ConnectionConfig::SSLMode::prefer};
}

void storeEntry(const QString &key, const QVariant &value)
{
    QSettings settings;
    settings.setValue(key, value);
    settings.sync();
}

QByteArray entryOf(const QList<ConnectionConfig> &connections)
{
    QJsonArray array;
    for (const ConnectionConfig &config : connections)
        array.append(config.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QStringList names(const QList<ConnectionConfig> &connections)
{
    QStringList result;
    for (const ConnectionConfig &config : connections)
        result.append(config.name);
    return result;
}

} // namespace

Q_DECLARE_METATYPE(SecretStoreError::Reason)

// The saved connections when the preferences file lets them down: an entry
// that cannot be read, a file that cannot be written, and two instances of
// the application on one profile.
class TestSavedConnectionFaults : public QObject {
    Q_OBJECT

    TestSettings m_settings;
    std::shared_ptr<MemorySecretStore> m_secrets;
    FakeAdapterFactory m_factory;

    std::unique_ptr<AppState> launch() { return std::make_unique<AppState>(m_secrets, m_factory.function()); }

private slots:
    void init()
    {
        m_settings.reset();
        m_secrets = std::make_shared<MemorySecretStore>();
    }

    // A keychain that cannot be used is said in the window, once: a dismissed
    // banner does not come back for the next request that fails.
    void unusableKeychainIsShownOnce_data()
    {
        QTest::addColumn<SecretStoreError::Reason>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("locked") << SecretStoreError::Reason::locked
                                << QStringLiteral("The keychain is locked, so saved passwords cannot be read or "
                                                  "saved. Passwords typed meanwhile are kept until TarnelSQL quits.");
        QTest::newRow("not reachable") << SecretStoreError::Reason::unreachable
                                       << QStringLiteral("No keychain is available, so saved passwords cannot be read "
                                                         "or saved. Passwords typed meanwhile are kept until TarnelSQL "
                                                         "quits.");
    }
    void unusableKeychainIsShownOnce()
    {
        QFETCH(SecretStoreError::Reason, reason);
        QFETCH(QString, text);
        m_secrets->failNextReads(1, reason);
        m_secrets->failNextWrites(1);
        auto state = launch();
        QCoro::waitFor(state->connectionManager()->loadPasswords());
        QCOMPARE(state->connectionError(), text);

        state->setConnectionError(std::nullopt);
        state->connectionManager()->setPassword(QStringLiteral("pw"), QUuid::createUuid());
        QCOMPARE(state->connectionError(), std::nullopt);
    }

    // The whole list still loads as empty, but the entry is never
    // overwritten: it is kept under another key, and the user is told once.
    void unreadableEntryIsKeptAndReported_data()
    {
        QTest::addColumn<bool>("atLaunch");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("unreadable at launch") << true << QStringList{"new"};
        QTest::newRow("made unreadable by another program later") << false << QStringList{"earlier", "new"};
    }

    void unreadableEntryIsKeptAndReported()
    {
        QFETCH(bool, atLaunch);
        QFETCH(QStringList, written);
        QJsonObject broken = saved(QStringLiteral("broken")).toJson();
        broken.remove(QStringLiteral("host"));
        const QByteArray unreadable =
            QJsonDocument(QJsonArray{saved(QStringLiteral("good")).toJson(), broken}).toJson(QJsonDocument::Compact);

        if (atLaunch)
            storeEntry(baseKey, unreadable);
        else
            storeEntry(baseKey, entryOf({saved(QStringLiteral("earlier"))}));
        auto state = launch();
        QCOMPARE(state->connectionError(), atLaunch ? std::optional<QString>(unreadableText) : std::nullopt);
        QCOMPARE(state->connectionManager()->connections().isEmpty(), atLaunch);
        if (!atLaunch)
            storeEntry(baseKey, unreadable);

        QSignalSpy errors(state.get(), &AppState::connectionErrorChanged);
        state->connectionManager()->addConnection(saved(QStringLiteral("new")));
        QCOMPARE(errors.count(), atLaunch ? 0 : 1);
        QCOMPARE(state->connectionError(), unreadableText);
        state->connectionManager()->addConnection(saved(QStringLiteral("newer")));
        QCOMPARE(errors.count(), atLaunch ? 0 : 1);
        written.append(QStringLiteral("newer"));

        QCOMPARE(QSettings().value(baseKey + QStringLiteral("_unreadable")), QVariant(unreadable));
        const auto next = launch();
        QVERIFY(!next->connectionError());
        QCOMPARE(names(next->connectionManager()->connections()), written);
    }

    // A preferences file that cannot be written: the change stays for the
    // session, the banner says so, and the next write that succeeds
    // includes it.
    void failedWriteIsReported_data()
    {
        QTest::addColumn<bool>("directoryInPlace");
        QTest::newRow("a directory in the file's place") << true;
        QTest::newRow("the profile below a regular file") << false;
    }

    void failedWriteIsReported()
    {
        QFETCH(bool, directoryInPlace);
        auto state = launch();
        ConnectionManager *store = state->connectionManager();
        const ConnectionConfig first = saved(QStringLiteral("first"));
        store->addConnection(first);
        QVERIFY(!state->connectionError());

        const QString goodFile = QSettings().fileName();
        QDir profileRoot = QFileInfo(goodFile).absoluteDir();
        profileRoot.cdUp();
        QTemporaryDir scratch;
        if (directoryInPlace) {
            QVERIFY(QFile::remove(goodFile));
            QVERIFY(QDir().mkpath(goodFile));
        } else {
            const QString blocker = scratch.filePath(QStringLiteral("blocker"));
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, blocker + QStringLiteral("/profile"));
        }
        const QString brokenFile = QSettings().fileName();
        auto repair = qScopeGuard([&] {
            if (directoryInPlace)
                QDir(goodFile).removeRecursively();
            else
                QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileRoot.path());
        });

        const ConnectionConfig second = saved(QStringLiteral("second"));
        store->addConnection(second);
        QCOMPARE(state->connectionError(), writeFailedText(brokenFile));
        QCOMPARE(names(store->connections()), (QStringList{"first", "second"}));
        state->setConnectionError(std::nullopt);
        store->cacheDatabases({QStringLiteral("postgres")}, second.id);
        QCOMPARE(state->connectionError(), writeFailedText(brokenFile));

        repair.dismiss();
        if (directoryInPlace) {
            QVERIFY(QDir(goodFile).removeRecursively());
            storeEntry(baseKey, entryOf({first})); // the file as the failed write left it
        } else {
            QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileRoot.path());
        }
        state->setConnectionError(std::nullopt);
        store->addConnection(saved(QStringLiteral("third")));
        QVERIFY(!state->connectionError());
        ConnectionManager reread(baseKey, m_secrets);
        QCOMPARE(names(reread.connections()), (QStringList{"first", "second", "third"}));
    }

    // Two instances on one profile: each write applies its own change to the
    // list as the other left it.
    void twoInstancesKeepEachOthersChanges()
    {
        ConnectionManager one(baseKey, m_secrets);
        ConnectionManager other(baseKey, m_secrets);
        const ConnectionConfig a = saved(QStringLiteral("a"));
        ConnectionConfig b = saved(QStringLiteral("b"));
        const ConnectionConfig c = saved(QStringLiteral("c"));
        one.addConnection(a);
        other.addConnection(b);
        one.addConnection(c);
        b.name = QStringLiteral("b renamed");
        other.updateConnection(b);
        one.deleteConnection(a.id);

        ConnectionManager reread(baseKey, m_secrets);
        QCOMPARE(names(reread.connections()), (QStringList{"b renamed", "c"}));
        QCOMPARE(one.connections(), reread.connections());
        QCOMPARE(names(other.connections()), (QStringList{"a", "b renamed", "c"}));
    }
};

QTEST_GUILESS_MAIN(TestSavedConnectionFaults)
#include "tst_savedconnectionfaults.moc"
