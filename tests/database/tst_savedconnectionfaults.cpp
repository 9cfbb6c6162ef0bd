#include "database/AppState.h"
#include "database/ConnectionManager.h"
#include "database/MemorySecretStore.h"
#include "database/PreferencesWriter.h"
#include "database/SavedConnectionsEntry.h"
#include "database/SecretStoreError.h"

#include "FakeAdapterFactory.h"
#include "TestSettings.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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
    PreferencesWriter::instance().flush();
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

constexpr int instanceChanges = 30;

// What one instance leaves of its own connections: it adds each, renames
// every second and deletes every third.
QStringList instanceChangesResult(const QString &prefix)
{
    QStringList result;
    for (int i = 0; i < instanceChanges; ++i)
        if (i % 3 != 0)
            result.append(QStringLiteral("%1-%2%3").arg(prefix).arg(i).arg(i % 2 == 0 ? " renamed" : ""));
    return result;
}

// An instance of the application in a process of its own, on the profile
// in argv[2], making its changes under the name prefix argv[3].
int instanceMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TarnelSQLTests"));
    QCoreApplication::setApplicationName(QStringLiteral("TarnelSQLTests"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromLocal8Bit(argv[2]));
    const QString prefix = QString::fromLocal8Bit(argv[3]);
    ConnectionManager store(baseKey, std::make_shared<MemorySecretStore>());
    bool failed = false;
    QObject::connect(&store, &ConnectionManager::storeFailed, [&failed](const QString &) { failed = true; });
    for (int i = 0; i < instanceChanges; ++i) {
        ConnectionConfig config = saved(QStringLiteral("%1-%2").arg(prefix).arg(i));
        store.addConnection(config);
        if (i % 2 == 0) {
            config.name += QStringLiteral(" renamed");
            store.updateConnection(config);
        }
        if (i % 3 == 0)
            store.deleteConnection(config.id);
    }
    return failed ? 1 : 0;
}

// Another instance whose write of the saved connections is slow: on the
// profile in argv[2], it takes the lock, reads the list and says "locked" on
// its output; after argv[4] ms (or, when that is negative, once told on its
// input) it adds a connection named argv[3] to the list it read and writes
// it.
int slowInstanceMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TarnelSQLTests"));
    QCoreApplication::setApplicationName(QStringLiteral("TarnelSQLTests"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromLocal8Bit(argv[2]));
    const SavedConnectionsEntry entry(baseKey);
    QSettings settings;
    QDir().mkpath(QFileInfo(settings.fileName()).absolutePath());
    QLockFile lock(entry.lockFileName(settings));
    if (!lock.lock())
        return 2;
    QList<ConnectionConfig> connections = entry.load(settings).connections;
    QFile output;
    output.open(stdout, QIODevice::WriteOnly);
    output.write("locked\n");
    output.flush();
    const int holdMs = QByteArray(argv[4]).toInt();
    if (holdMs >= 0) {
        QThread::msleep(holdMs);
    } else {
        QFile input;
        input.open(stdin, QIODevice::ReadOnly);
        input.readLine();
    }
    connections.append(saved(QString::fromLocal8Bit(argv[3])));
    settings.setValue(baseKey, entryOf(connections));
    settings.sync();
    return settings.status() == QSettings::NoError ? 0 : 1;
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

    // At launch the last connection's password is read: when the keychain
    // would not give it (its unlock prompt dismissed), the banner says so and
    // names the connection, and nothing connects; when nothing is saved for
    // it, the application starts quietly without a connection.
    void unreadPasswordAtLaunchIsSaid_data()
    {
        QTest::addColumn<QString>("keychain");
        QTest::addColumn<QString>("error");
        QTest::newRow("stayed locked")
            << "locked"
            << QStringLiteral("The saved password of \u201CLocal\u201D could not be read: the keychain stayed locked, "
                              "so TarnelSQL did not reconnect. Passwords typed meanwhile are kept until TarnelSQL "
                              "quits.");
        QTest::newRow("no keychain")
            << "unreachable"
            << QStringLiteral("The saved password of \u201CLocal\u201D could not be read: no keychain is available, so "
                              "TarnelSQL did not reconnect. Passwords typed meanwhile are kept until TarnelSQL quits.");
        QTest::newRow("nothing saved") << "empty" << QString();
    }

    void unreadPasswordAtLaunchIsSaid()
    {
        QFETCH(QString, keychain);
        QFETCH(QString, error);
        const ConnectionConfig config = saved(QStringLiteral("Local"));
        {
            ConnectionManager store(baseKey, m_secrets);
            store.addConnection(config);
            if (keychain != "empty")
                store.setPassword(QStringLiteral("pw"), config.id);
            store.setLastActiveConnectionId(config.id);
            store.saveDatabaseCache();
        }
        if (keychain == "locked")
            m_secrets->failNextReads(1, SecretStoreError::Reason::locked);
        if (keychain == "unreachable")
            m_secrets->setReachable(false);
        const qsizetype adapters = m_factory.created.size();
        auto state = launch();
        QCoro::waitFor(state->restoreLastConnection());
        QCOMPARE(m_factory.created.size(), adapters);
        QCOMPARE(state->connectionError(), error.isEmpty() ? std::nullopt : std::optional<QString>(error));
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
        QTRY_COMPARE(state->connectionError(), writeFailedText(brokenFile));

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

    // Opening a database saves the cache twice (the selected database, then
    // the last active connection): both go out as one write, off the
    // interface thread, so a file that cannot be written is reported once.
    void anOpenWritesTheCacheOnce()
    {
        auto state = launch();
        ConnectionManager *store = state->connectionManager();
        const ConnectionConfig config = saved(QStringLiteral("first"));
        store->addConnection(config);
        const QString fileName = QSettings().fileName();
        QVERIFY(QFile::remove(fileName));
        QVERIFY(QDir().mkpath(fileName));
        auto repair = qScopeGuard([&] { QDir(fileName).removeRecursively(); });

        QSignalSpy failures(store, &ConnectionManager::storeFailed);
        store->setLastSelectedDatabase(QStringLiteral("shop"), config.id);
        store->setLastActiveConnectionId(config.id);
        store->saveDatabaseCache();
        QCOMPARE(failures.size(), 0); // nothing was written on this thread
        QTRY_COMPARE(failures.size(), 1);
        QTest::qWait(50);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(), writeFailedText(fileName));
    }

    // Another instance holds the lock through a slow write: this instance
    // waits for it, and writes its change to the list as the other left it.
    // When the lock stays taken past that wait, nothing is written: the
    // change is reported, kept, and goes out with the next write.
    void slowInstanceHoldsTheLock_data()
    {
        QTest::addColumn<bool>("releasedInTime");
        QTest::newRow("released within the wait") << true;
        QTest::newRow("kept past the wait") << false;
    }

    void slowInstanceHoldsTheLock()
    {
        QFETCH(bool, releasedInTime);
        const QString profile = QFileInfo(QFileInfo(QSettings().fileName()).absolutePath()).absolutePath();
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--slow-child"), profile, QStringLiteral("slow"),
                     releasedInTime ? QStringLiteral("3000") : QStringLiteral("-1")});
        QVERIFY(other.waitForReadyRead(60000));
        QCOMPARE(other.readLine(), QByteArray("locked\n"));

        ConnectionManager store(baseKey, m_secrets);
        QSignalSpy failures(&store, &ConnectionManager::storeFailed);
        store.addConnection(saved(QStringLiteral("quick")));
        QStringList expected{"slow", "quick"};
        if (!releasedInTime) {
            QCOMPARE(failures.size(), 1);
            QCOMPARE(failures.first().first().toString(), writeFailedText(QSettings().fileName()));
            QCOMPARE(names(store.connections()), QStringList{"quick"});
            other.write("go\n");
        }
        QVERIFY(other.waitForFinished(60000));
        QCOMPARE(other.exitStatus(), QProcess::NormalExit);
        QCOMPARE(other.exitCode(), 0);
        if (!releasedInTime) {
            store.addConnection(saved(QStringLiteral("later")));
            QCOMPARE(failures.size(), 1);
            expected.append(QStringLiteral("later"));
        }
        QCOMPARE(failures.size(), releasedInTime ? 0 : 1);
        QCOMPARE(names(store.connections()), expected);
        ConnectionManager reread(baseKey, m_secrets);
        QCOMPARE(names(reread.connections()), expected);
    }

    // Two instances on one profile, writing at the same time (two processes
    // started together): each write applies its own change to the list as
    // the other left it, and none is lost between another's read and write.
    void twoInstancesKeepEachOthersChanges()
    {
        const QString profile = QFileInfo(QFileInfo(QSettings().fileName()).absolutePath()).absolutePath();
        QProcess first;
        QProcess second;
        // What a child warns about (a write made or refused without the
        // profile lock) shows in this test's output.
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), profile, QStringLiteral("one")});
        second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), profile, QStringLiteral("two")});
        for (QProcess *child : {&first, &second}) {
            QVERIFY(child->waitForFinished(60000));
            QCOMPARE(child->exitStatus(), QProcess::NormalExit);
            QCOMPARE(child->exitCode(), 0); // no write failed
        }

        ConnectionManager reread(baseKey, m_secrets);
        QStringList stored = names(reread.connections());
        stored.sort();
        QStringList expected = instanceChangesResult(QStringLiteral("one")) + instanceChangesResult(QStringLiteral("two"));
        expected.sort();
        QCOMPARE(stored, expected);
    }
};

int main(int argc, char **argv)
{
    if (argc > 3 && qstrcmp(argv[1], "--child") == 0)
        return instanceMain(argc, argv);
    if (argc > 4 && qstrcmp(argv[1], "--slow-child") == 0)
        return slowInstanceMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestSavedConnectionFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savedconnectionfaults.moc"
