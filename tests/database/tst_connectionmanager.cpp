/*
 * Tests the saved-connection manager, which keeps connection configs and a per-connection database
 * cache in QSettings through PreferencesWriter and keeps passwords in a SecretStore. Each test
 * begins with reset settings and a fresh memory store, builds a manager on the shared base key,
 * acts on it, and usually builds a second manager to check what the next launch would load. Stored
 * entries are read and written only after PreferencesWriter is flushed. Keychain tests drive the
 * memory store's fault injection and a gated store to observe loadPasswords while it is suspended,
 * including moving a single JSON dictionary of passwords into one entry per connection.
 */
#include "database/ConnectionManager.h"
#include "database/JsonFields.h"
#include "database/MemorySecretStore.h"
#include "database/PreferencesWriter.h"

#include "TestSettings.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// The connections entry itself, and the prefix of every other key below; userDefaultsKey() returns
// it.
const QString baseKey = QStringLiteral("tarnel_saved_connections");
// Holds JSON with databases, lastSelected and visited maps keyed by id text, plus
// lastActiveConnectionId when set.
const QString cacheKey = baseKey + QStringLiteral("_db_cache");
// Where earlier versions kept every password, as one JSON dictionary.
const QString passwordsKey = baseKey + QStringLiteral("_passwords");
// Read as a string list through PreferencesWriter; tests that defer keychain removals check it is
// empty once those removals have happened.
const QString removalsKey = baseKey + QStringLiteral("_passwords_to_remove");

// textA has no letters, so its case does not matter; textB is idB in the upper-case form the
// manager writes.
const QUuid idA = QUuid::fromString(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
const QUuid idB = QUuid::fromString(QStringLiteral("{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}"));
const QString textA = QStringLiteral("11111111-2222-4333-8444-555555555555");
const QString textB = QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");

// A connection's own keychain entry: base key, "_password_", then the id text.
QString entryKey(const QString &idText)
{
    return baseKey + QStringLiteral("_password_") + idText;
}

// Only id and name vary, so any difference between two configs here comes from those.
ConnectionConfig config(const QUuid &id, const QString &name)
{
    return ConnectionConfig{id, name, QStringLiteral("localhost"), 5432, QStringLiteral("postgres"),
                            QString(), ConnectionConfig::SSLMode::prefer};
}

// Flushes first so buffered manager writes cannot land over this value afterwards, then syncs so a
// manager built next reads it.
void storeEntry(const QString &key, const QVariant &value)
{
    PreferencesWriter::instance().flush();
    QSettings settings;
    settings.setValue(key, value);
    settings.sync();
}

// Flushed first so the value includes everything the manager has written.
QVariant storedEntry(const QString &key)
{
    PreferencesWriter::instance().flush();
    return QSettings().value(key);
}

// A missing or non-JSON entry gives a null document, whose array() and object() are empty.
QJsonDocument storedJson(const QString &key)
{
    return QJsonDocument::fromJson(storedEntry(key).toByteArray());
}

// Everything logged while it lives, to show what the log says and that no
// password is in it.
class LogCapture {
public:
    // Clears the shared text and keeps the previous handler to chain to; the state is static, so
    // only one capture may be alive at a time.
    LogCapture()
    {
        s_text.clear();
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    static QString text() { return s_text; }

private:
    // Each message goes into the text with a newline and is then passed on, so it still shows in
    // the test output.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        s_text += message + u'\n';
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QString s_text;
};

// A secret store whose reads wait until the test opens the gate, to drive
// what happens while the stored passwords are still being read.
class GatedSecretStore : public QObject, public SecretStore {
    Q_OBJECT
public:
    // A read started before open() waits for the opened signal, then reads inner, so it returns
    // what inner holds when the gate opens rather than when it was called.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (!m_open)
            co_await qCoro(this, &GatedSecretStore::opened);
        co_return co_await inner.read(key);
    }
    // Counts writes so a test can see one happen while a read is still held at the gate.
    QCoro::Task<void> write(QString key, QString secret) override
    {
        ++writes;
        co_await inner.write(key, secret);
    }
    QCoro::Task<void> remove(QString key) override { co_await inner.remove(key); }
    // The flag is set before emitting, so reads started afterwards skip the wait.
    void open()
    {
        m_open = true;
        emit opened();
    }

    MemorySecretStore inner;
    int writes = 0;

private:
    bool m_open = false;

signals:
    void opened();
};

} // namespace

class TestConnectionManager : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSettings> m_settings;
    // Replaced in init() before every test, so no secret carries over between tests.
    std::shared_ptr<MemorySecretStore> m_secrets;

    // Every manager shares the base key and the store, so a second one stands for the next launch.
    std::unique_ptr<ConnectionManager> makeManager()
    {
        return std::make_unique<ConnectionManager>(baseKey, m_secrets);
    }

private slots:
    void initTestCase() { m_settings = std::make_unique<TestSettings>(); }
    // Settings are cleared before each test; the TestSettings object itself is created once in
    // initTestCase.
    void init()
    {
        m_settings->reset();
        m_secrets = std::make_shared<MemorySecretStore>();
    }

    // On a first launch nothing loads, and even after loadPasswords no preference key or keychain
    // entry has been written.
    void firstLaunchIsEmptyAndWritesNothing()
    {
        auto manager = makeManager();
        QCoro::waitFor(manager->loadPasswords());
        QVERIFY(manager->connections().isEmpty());
        QVERIFY(manager->cachedDatabases().isEmpty());
        QVERIFY(manager->visitedDatabases().isEmpty());
        QVERIFY(manager->lastSelectedDatabase().isEmpty());
        QCOMPARE(manager->lastActiveConnectionId(), std::nullopt);
        QVERIFY(manager->passwords().isEmpty());
        QCOMPARE(manager->userDefaultsKey(), baseKey);
        PreferencesWriter::instance().flush();
        QVERIFY(QSettings().allKeys().isEmpty());
        QVERIFY(m_secrets->keys().isEmpty());
    }

    void loadConnections_data()
    {
        QTest::addColumn<QVariant>("entry");
        QTest::addColumn<QStringList>("names");
        // Two valid records as compact JSON bytes, the form the manager accepts.
        const QByteArray good = QJsonDocument(QJsonArray{config(idA, "a").toJson(), config(idB, "b").toJson()})
                                    .toJson(QJsonDocument::Compact);
        QJsonObject broken = config(idB, "b").toJson();
        broken.remove("sslMode");
        QTest::newRow("two records") << QVariant(good) << QStringList{"a", "b"};
        QTest::newRow("empty array") << QVariant(QByteArray("[]")) << QStringList{};
        // One record missing sslMode empties the whole list, not just that record.
        QTest::newRow("one record lacks a key")
            << QVariant(QJsonDocument(QJsonArray{config(idA, "a").toJson(), broken}).toJson()) << QStringList{};
        QTest::newRow("element not an object") << QVariant(QByteArray("[1]")) << QStringList{};
        QTest::newRow("not JSON") << QVariant(QByteArray("[{")) << QStringList{};
        QTest::newRow("object instead of array") << QVariant(QByteArray("{}")) << QStringList{};
        // The same JSON stored as text rather than bytes is not loaded, nor is a number.
        QTest::newRow("text instead of byte data") << QVariant(QString::fromUtf8(good)) << QStringList{};
        QTest::newRow("number instead of byte data") << QVariant(7) << QStringList{};
    }
    void loadConnections()
    {
        QFETCH(QVariant, entry);
        QFETCH(QStringList, names);
        storeEntry(baseKey, entry);
        auto manager = makeManager();
        QStringList loaded;
        for (const ConnectionConfig &c : manager->connections())
            loaded << c.name;
        QCOMPARE(loaded, names);
        // Loading never rewrites the entry, even one it could not read.
        QCOMPARE(storedEntry(baseKey), entry); // loading writes nothing back
    }

    void brokenConnectionsAreReplacedOnAdd()
    {
        // The first add replaces an unreadable stored list with a list holding only the new
        // record.
        storeEntry(baseKey, QByteArray(R"([{"id":"nope"}])"));
        auto manager = makeManager();
        QVERIFY(manager->connections().isEmpty());
        manager->addConnection(config(idA, "a"));
        const QJsonArray stored = storedJson(baseKey).array();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(ConnectionConfig::fromJson(stored.at(0).toObject()), config(idA, "a"));
    }

    void loadCache_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<int>("cached");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("visited");
        QTest::addColumn<bool>("lastActive");
        // Three valid maps, each with one entry under textA.
        const QJsonObject maps{{"databases", QJsonObject{{textA, QJsonArray{"x", "y"}}}},
                               {"lastSelected", QJsonObject{{textA, "x"}}},
                               {"visited", QJsonObject{{textA, QJsonArray{"x"}}}}};
        // Returns compact JSON bytes of the object with key set to value, or removed when value is
        // Undefined.
        const auto with = [](QJsonObject object, const QString &key, const QJsonValue &value) {
            if (value.isUndefined())
                object.remove(key);
            else
                object.insert(key, value);
            return QJsonDocument(object).toJson(QJsonDocument::Compact);
        };
        const QJsonValue none(QJsonValue::Undefined);
        const QString active = QStringLiteral("lastActiveConnectionId");
        // An absent, null or non-id lastActiveConnectionId still loads the maps without a last
        // active id, but a number rejects the whole cache.
        QTest::newRow("complete") << with(maps, active, textA) << 1 << 1 << 1 << true;
        QTest::newRow("unknown key ignored") << with(maps, "other", 5) << 1 << 1 << 1 << false;
        QTest::newRow("last active absent") << with(maps, active, none) << 1 << 1 << 1 << false;
        QTest::newRow("last active null") << with(maps, active, QJsonValue::Null) << 1 << 1 << 1 << false;
        QTest::newRow("last active not an id") << with(maps, active, "x") << 1 << 1 << 1 << false;
        QTest::newRow("last active a number") << with(maps, active, 3) << 0 << 0 << 0 << false;
        QJsonObject withActive = maps;
        withActive.insert(active, textA);
        // Each of the three maps is required; a null map, a wrongly typed value, a non-JSON entry
        // or a top-level array rejects the whole cache.
        QTest::newRow("without visited") << with(withActive, "visited", none) << 0 << 0 << 0 << false;
        QTest::newRow("without databases") << with(withActive, "databases", none) << 0 << 0 << 0 << false;
        QTest::newRow("without lastSelected") << with(withActive, "lastSelected", none) << 0 << 0 << 0 << false;
        QTest::newRow("visited null") << with(withActive, "visited", QJsonValue::Null) << 0 << 0 << 0 << false;
        QTest::newRow("database list holds a number")
            << with(withActive, "databases", QJsonObject{{"k", QJsonArray{"a", 1}}}) << 0 << 0 << 0 << false;
        QTest::newRow("last selected not text")
            << with(withActive, "lastSelected", QJsonObject{{"k", QJsonArray{"a"}}}) << 0 << 0 << 0 << false;
        QTest::newRow("not JSON") << QByteArray("{") << 0 << 0 << 0 << false;
        QTest::newRow("array") << QByteArray("[]") << 0 << 0 << 0 << false;
    }
    void loadCache()
    {
        QFETCH(QByteArray, entry);
        QFETCH(int, cached);
        QFETCH(int, selected);
        QFETCH(int, visited);
        QFETCH(bool, lastActive);
        storeEntry(cacheKey, entry);
        auto manager = makeManager();
        QCOMPARE(manager->cachedDatabases().size(), cached);
        QCOMPARE(manager->lastSelectedDatabase().size(), selected);
        QCOMPARE(manager->visitedDatabases().size(), visited);
        QCOMPARE(manager->lastActiveConnectionId().has_value(), lastActive);
        if (lastActive)
            QCOMPARE(*manager->lastActiveConnectionId(), idA);
        if (cached)
            QCOMPARE(manager->cachedDatabases().value(idA), (QStringList{"x", "y"}));
    }

    // A cache stored as text rather than bytes is ignored entirely.
    void cacheAsTextIsNotLoaded()
    {
        const QJsonObject payload{{"databases", QJsonObject{}},
                                  {"lastSelected", QJsonObject{}},
                                  {"visited", QJsonObject{}},
                                  {"lastActiveConnectionId", textA}};
        storeEntry(cacheKey, QString::fromUtf8(QJsonDocument(payload).toJson()));
        QCOMPARE(makeManager()->lastActiveConnectionId(), std::nullopt);
    }

    void cacheKeysAreNormalisedOnSave()
    {
        const QString lowerB = textB.toLower();
        // Lower-case id keys are accepted; under databases a key that is not an id is kept under a
        // newly made id, while under lastSelected and visited it is dropped.
        storeEntry(cacheKey, QJsonDocument(QJsonObject{
                                               {"databases", QJsonObject{{"not-an-id", QJsonArray{"kept"}},
                                                                         {lowerB, QJsonArray{"b1"}}}},
                                               {"lastSelected", QJsonObject{{"not-an-id", "gone"}, {lowerB, "b1"}}},
                                               {"visited", QJsonObject{{"not-an-id", QJsonArray{"gone"}},
                                                                       {lowerB, QJsonArray{"b1"}}}},
                                               {"lastActiveConnectionId", lowerB},
                                           })
                                 .toJson());
        auto manager = makeManager();
        QCOMPARE(manager->cachedDatabases().size(), 2);
        QCOMPARE(manager->cachedDatabases().value(idB), QStringList{"b1"});
        // The generated id is the one databases key other than idB.
        QUuid freshId;
        for (auto it = manager->cachedDatabases().cbegin(); it != manager->cachedDatabases().cend(); ++it) {
            if (it.key() != idB)
                freshId = it.key();
        }
        QVERIFY(!freshId.isNull());
        QCOMPARE(manager->cachedDatabases().value(freshId), QStringList{"kept"});
        QCOMPARE(manager->lastSelectedDatabase(), (QHash<QUuid, QString>{{idB, "b1"}}));
        QCOMPARE(manager->visitedDatabases(), (QHash<QUuid, QStringList>{{idB, {"b1"}}}));
        QCOMPARE(manager->lastActiveConnectionId(), idB);

        // Saving writes every key in upper-case id form, the generated id included, and keeps
        // lastActiveConnectionId.
        manager->saveDatabaseCache();
        const QJsonObject stored = storedJson(cacheKey).object();
        const QJsonObject databases = stored.value("databases").toObject();
        QCOMPARE(databases.keys().size(), 2);
        QVERIFY(databases.contains(textB));
        QCOMPARE(databases.value(JsonFields::uuidText(freshId)).toArray(), QJsonArray{"kept"});
        QCOMPARE(stored.value("lastSelected").toObject().keys(), QStringList{textB});
        QCOMPARE(stored.value("visited").toObject().keys(), QStringList{textB});
        QCOMPARE(stored.value("lastActiveConnectionId").toString(), textB);
    }

    void markVisited_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("marks");
        QTest::addColumn<QStringList>("after");
        // markVisited moves a name to the front without duplicating it, and compares
        // case-sensitively.
        QTest::newRow("moves to front") << QStringList{"a", "b", "c"} << QStringList{"b"} << QStringList{"b", "a", "c"};
        QTest::newRow("no list yet") << QStringList{} << QStringList{"b"} << QStringList{"b"};
        QTest::newRow("same name twice") << QStringList{"a"} << QStringList{"b", "b"} << QStringList{"b", "a"};
        QTest::newRow("case-sensitive") << QStringList{"B"} << QStringList{"b"} << QStringList{"b", "B"};
    }
    void markVisited()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, marks);
        QFETCH(QStringList, after);
        auto manager = makeManager();
        // Marking in reverse leaves before's first element at the front, rebuilding that order.
        for (auto it = before.crbegin(); it != before.crend(); ++it)
            manager->markVisited(*it, idA);
        for (const QString &name : marks)
            manager->markVisited(name, idA);
        QCOMPARE(manager->visitedDatabases().value(idA), after);
        // A new manager reads the same list, so each mark is saved.
        QCOMPARE(makeManager()->visitedDatabases().value(idA), after);
    }

    void openingADatabaseRoundTrips()
    {
        auto manager = makeManager();
        manager->addConnection(config(idA, "a"));
        // cacheDatabases and setLastSelectedDatabase write the cache at once; the last active key
        // is left out while unset.
        manager->cacheDatabases({"postgres", "app"}, idA);
        manager->setLastSelectedDatabase("app", idA);
        // Written once already, still without a last active connection.
        QVERIFY(!storedJson(cacheKey).object().contains("lastActiveConnectionId"));
        // Ids are stored upper case.
        QCOMPARE(storedJson(cacheKey).object().value("lastSelected").toObject().value(textA.toUpper()).toString(),
                 QStringLiteral("app"));
        manager->setLastActiveConnectionId(idA);
        manager->saveDatabaseCache();

        auto reloaded = makeManager();
        QCOMPARE(reloaded->connections(), QList<ConnectionConfig>{config(idA, "a")});
        QCOMPARE(reloaded->cachedDatabases().value(idA), (QStringList{"postgres", "app"}));
        QCOMPARE(reloaded->lastSelectedDatabase().value(idA), QStringLiteral("app"));
        // visited holds "app" though markVisited was never called, so setting the last selected
        // database also marks it visited.
        QCOMPARE(reloaded->visitedDatabases().value(idA), QStringList{"app"});
        QCOMPARE(reloaded->lastActiveConnectionId(), idA);
    }

    void updateConnection()
    {
        auto manager = makeManager();
        ConnectionConfig first = config(idA, "first");
        ConnectionConfig twin = config(idA, "twin");
        // twin shares idA; an update replaces only the first record with its id, in place, and
        // leaves twin as it was.
        manager->addConnection(first);
        manager->addConnection(config(idB, "b"));
        manager->addConnection(twin);
        const QVariant before = storedEntry(baseKey);

        QSignalSpy spy(manager.get(), &ConnectionManager::connectionsChanged);
        // An unknown id emits nothing and leaves both the list and the stored entry unchanged.
        manager->updateConnection(config(QUuid::createUuid(), "stranger"));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(manager->connections().size(), 3);
        QCOMPARE(storedEntry(baseKey), before);

        ConnectionConfig edited = config(idA, "edited");
        edited.port = 6543;
        manager->updateConnection(edited);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(manager->connections(), (QList<ConnectionConfig>{edited, config(idB, "b"), twin}));
        QCOMPARE(makeManager()->connections(), manager->connections());
    }

    // An update of an unknown id on a first launch writes no preference key.
    void updateOfUnknownIdOnFirstLaunchWritesNothing()
    {
        auto manager = makeManager();
        manager->updateConnection(config(idA, "a"));
        PreferencesWriter::instance().flush();
        QVERIFY(QSettings().allKeys().isEmpty());
    }

    // Deleting an unknown id still writes an empty array as bytes and a cache of three empty maps,
    // without touching the keychain.
    void deleteUnknownIdStillWritesEverything()
    {
        auto manager = makeManager();
        manager->deleteConnection(idA);
        QCOMPARE(storedEntry(baseKey).typeId(), QMetaType::QByteArray);
        QCOMPARE(storedJson(baseKey).array(), QJsonArray{});
        const QJsonObject cache = storedJson(cacheKey).object();
        QCOMPARE(cache, (QJsonObject{{"databases", QJsonObject{}}, {"lastSelected", QJsonObject{}}, {"visited", QJsonObject{}}}));
        QVERIFY(m_secrets->keys().isEmpty());
    }

    // Deleting idA removes both records that carry it, its cache entries, its password and the
    // last active id that points at it, emitting one change for that id.
    void deleteRemovesEverythingOfThatConnection()
    {
        auto manager = makeManager();
        manager->addConnection(config(idA, "a"));
        manager->addConnection(config(idB, "b"));
        manager->addConnection(config(idA, "a twin"));
        for (const QUuid &id : {idA, idB}) {
            manager->setPassword("secret", id);
            manager->cacheDatabases({"d"}, id);
            manager->setLastSelectedDatabase("d", id);
        }
        manager->setLastActiveConnectionId(idA);
        manager->saveDatabaseCache();

        QSignalSpy activeSpy(manager.get(), &ConnectionManager::lastActiveConnectionIdChanged);
        manager->deleteConnection(idA);
        QCOMPARE(activeSpy.count(), 1);
        QCOMPARE(manager->connections(), QList<ConnectionConfig>{config(idB, "b")});
        QCOMPARE(manager->lastActiveConnectionId(), std::nullopt);
        QVERIFY(!manager->password(idA));
        QCOMPARE(manager->password(idB), QStringLiteral("secret"));

        auto reloaded = makeManager();
        QCOMPARE(reloaded->connections(), QList<ConnectionConfig>{config(idB, "b")});
        QCOMPARE(reloaded->cachedDatabases().keys(), QList<QUuid>{idB});
        QCOMPARE(reloaded->visitedDatabases().keys(), QList<QUuid>{idB});
        QCOMPARE(reloaded->lastSelectedDatabase().keys(), QList<QUuid>{idB});
        QCOMPARE(reloaded->lastActiveConnectionId(), std::nullopt);
        QCoro::waitFor(reloaded->loadPasswords());
        // Loaded passwords are keyed by upper-case id text.
        QCOMPARE(reloaded->passwords(), (QHash<QString, QString>{{textB, "secret"}}));
    }

    // Signals fire on every assignment, changed or not: two rounds give 2 for the last active id,
    // and the other four reach 3 with the one emission each from deleting an unknown id; visited
    // counts setLastSelectedDatabase's marks.
    void everyAssignmentNotifies()
    {
        auto manager = makeManager();
        QSignalSpy active(manager.get(), &ConnectionManager::lastActiveConnectionIdChanged);
        QSignalSpy cached(manager.get(), &ConnectionManager::cachedDatabasesChanged);
        QSignalSpy selected(manager.get(), &ConnectionManager::lastSelectedDatabaseChanged);
        QSignalSpy visited(manager.get(), &ConnectionManager::visitedDatabasesChanged);
        QSignalSpy passwords(manager.get(), &ConnectionManager::passwordsChanged);
        QSignalSpy connections(manager.get(), &ConnectionManager::connectionsChanged);
        for (int i = 0; i < 2; ++i) {
            manager->setLastActiveConnectionId(idA);
            manager->cacheDatabases({"d"}, idA);
            manager->setLastSelectedDatabase("d", idA);
            manager->setPassword("p", idA);
        }
        manager->deleteConnection(idB);
        QCOMPARE(active.count(), 2);
        QCOMPARE(cached.count(), 3);
        QCOMPARE(selected.count(), 3);
        QCOMPARE(visited.count(), 3);
        QCOMPARE(passwords.count(), 3);
        QCOMPARE(connections.count(), 1);
    }

    void passwordsGoToTheSecretStoreOnly()
    {
        const QString secret = QStringLiteral("s3cr3t-\"quoted\"-pässword");
        auto manager = makeManager();
        manager->addConnection(config(idA, "a"));
        manager->addConnection(config(idB, "b"));
        manager->setPassword(secret, idA);
        // An empty password is stored and kept as empty text, unlike an unknown id, which gives
        // nullopt.
        manager->setPassword(QString(), idB);
        QCOMPARE(manager->passwords(), (QHash<QString, QString>{{textA, secret}, {textB, QString()}}));
        QCOMPARE(manager->password(idA), secret);
        QCOMPARE(manager->password(idB), QString());
        QVERIFY(!manager->password(QUuid::createUuid()));

        // Each in its own entry.
        QCOMPARE(m_secrets->stored(entryKey(textA)), secret);
        QCOMPARE(m_secrets->stored(entryKey(textB)), QString());
        QCOMPARE(m_secrets->keys().size(), 2);

        // Nothing of it in the preferences, neither under a key nor in the file.
        QVERIFY(!QSettings().contains(passwordsKey));
        // The raw settings file is searched as well, so a password written under any other key
        // would show.
        const QString fileName = QSettings().fileName();
        QFile file(fileName);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(fileName));
        QVERIFY(!file.readAll().contains("s3cr3t"));

        auto reloaded = makeManager();
        // A new manager knows no passwords until loadPasswords has run.
        QVERIFY(reloaded->passwords().isEmpty());
        QCoro::waitFor(reloaded->loadPasswords());
        QCOMPARE(reloaded->passwords(), manager->passwords());
    }

    void loadPasswords_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("loaded");
        // Dictionary keys are taken as they stand; any non-text value, an array or non-JSON
        // rejects the whole dictionary, which is then left in the store.
        QTest::newRow("two texts") << QStringLiteral(R"({"%1":"x","%2":""})").arg(textA, textB) << 2;
        QTest::newRow("keys taken as they stand") << QStringLiteral(R"({"anything":"x"})") << 1;
        QTest::newRow("one value not text") << QStringLiteral(R"({"%1":"x","%2":5})").arg(textA, textB) << 0;
        QTest::newRow("a null value") << QStringLiteral(R"({"%1":null})").arg(textA) << 0;
        QTest::newRow("an array") << QStringLiteral(R"(["x"])") << 0;
        QTest::newRow("not JSON") << QStringLiteral("hunter2") << 0;
    }
    // The dictionary earlier versions kept: read as it was, moved into one
    // entry per password; one it cannot take is left as it stands.
    void loadPasswords()
    {
        QFETCH(QString, stored);
        QFETCH(int, loaded);
        // Puts a password dictionary in the store before the manager exists.
        QCoro::waitFor(m_secrets->write(passwordsKey, stored));
        auto manager = makeManager();
        QSignalSpy spy(manager.get(), &ConnectionManager::passwordsChanged);
        QCoro::waitFor(manager->loadPasswords());
        QCOMPARE(manager->passwords().size(), loaded);
        // One passwordsChanged covers the whole move, and none is emitted when nothing loads.
        QCOMPARE(spy.count(), loaded ? 1 : 0);
        // The dictionary is removed only when it was loaded; each loaded password then has its own
        // entry.
        QCOMPARE(m_secrets->stored(passwordsKey), loaded ? std::nullopt : std::optional(stored));
        for (auto it = manager->passwords().cbegin(); it != manager->passwords().cend(); ++it)
            QCOMPARE(m_secrets->stored(entryKey(it.key())), it.value());
    }

    // With the store unreachable, a password is held in memory only and nothing falls back into
    // the preferences.
    void unreachableStoreKeepsPasswordsInMemory()
    {
        m_secrets->setReachable(false);
        auto manager = makeManager();
        QCoro::waitFor(manager->loadPasswords());
        manager->setPassword("session only", idA);
        QCOMPARE(manager->password(idA), QStringLiteral("session only"));
        QVERIFY(m_secrets->keys().isEmpty());
        PreferencesWriter::instance().flush();
        QVERIFY(QSettings().allKeys().isEmpty());
    }

    // A keychain that fails a read (locked, busy) has not said "nothing
    // stored": a password typed meanwhile goes to its own entry only, and
    // the stored passwords are taken in at the next request that succeeds.
    void failedReadNeverOverwritesStoredPasswords()
    {
        const QUuid idC = QUuid::fromString(QStringLiteral("{cccccccc-0000-4000-8000-000000000000}"));
        const QString textC = JsonFields::uuidText(idC);
        const QString original = QStringLiteral(R"({"%1":"a","%2":"b"})").arg(textA, textB);
        QCoro::waitFor(m_secrets->write(passwordsKey, original));
        // Two reads fail, the one in loadPasswords and the retry after the next write.
        m_secrets->failNextReads(2);
        auto manager = makeManager();
        QCoro::waitFor(manager->loadPasswords());
        QVERIFY(manager->passwords().isEmpty());

        // Its write succeeds; the read tried again after it fails.
        manager->setPassword("c", idC);
        QCOMPARE(m_secrets->stored(passwordsKey), original);
        QCOMPARE(m_secrets->stored(entryKey(textC)), QStringLiteral("c"));
        QCOMPARE(manager->password(idC), QStringLiteral("c"));

        // After the next request that succeeds, the stored passwords are
        // read and moved; the deleted one is not brought back.
        manager->deleteConnection(idA);
        // The password typed meanwhile is kept, the dictionary supplies B, and A's stays gone
        // because its connection was deleted.
        const QHash<QString, QString> expected{{textB, "b"}, {textC, "c"}};
        QCOMPARE(manager->passwords(), expected);
        QCOMPARE(m_secrets->stored(passwordsKey), std::nullopt);
        QCOMPARE(m_secrets->stored(entryKey(textA)), std::nullopt);
        QCOMPARE(m_secrets->stored(entryKey(textB)), QStringLiteral("b"));
        // No removal is left pending.
        QVERIFY(PreferencesWriter::instance().value(removalsKey).toStringList().isEmpty());
    }

    // With the keychain locked, the desktop asks to unlock it; when that is
    // dismissed the keychain library answers "nothing stored" (after refusing
    // first, or at once). Saving a password afterwards unlocks it: that save
    // must not cost any other connection its password.
    void dismissedUnlockKeepsOtherPasswords_data()
    {
        // When set, one read is refused as locked before the reads that report nothing stored.
        QTest::addColumn<bool>("refusedFirst");
        QTest::newRow("refused as locked, then nothing") << true;
        QTest::newRow("nothing at once") << false;
    }
    void dismissedUnlockKeepsOtherPasswords()
    {
        QFETCH(bool, refusedFirst);
        LogCapture log;
        QCoro::waitFor(
            m_secrets->write(passwordsKey, QStringLiteral(R"({"%1":"pw-alpha","%2":"pw-bravo"})").arg(textA, textB)));
        {
            auto manager = makeManager();
            manager->addConnection(config(idA, "a"));
            manager->addConnection(config(idB, "b"));
            if (refusedFirst)
                m_secrets->failNextReads(1, SecretStoreError::Reason::locked);
            // Far more reads answer "nothing stored" than the block below makes.
            m_secrets->missNextReads(100);
            QCoro::waitFor(manager->loadPasswords());
            QVERIFY(manager->passwords().isEmpty());
            // Saving one password while reads report nothing must not replace what the dictionary
            // holds for the others.
            manager->setPassword("pw-alpha-2", idA);
        }
        // The manager above is destroyed before reads answer truly again.
        m_secrets->missNextReads(0);

        auto next = makeManager();
        QCoro::waitFor(next->loadPasswords());
        const QHash<QString, QString> expected{{textA, "pw-alpha-2"}, {textB, "pw-bravo"}};
        QCOMPARE(next->passwords(), expected);
        // The log mentions the locked keychain only when a read was refused as locked, and no
        // password, all of which start with "pw-", appears in it.
        QCOMPARE(log.text().contains("the keychain is locked"), refusedFirst);
        QVERIFY(!log.text().contains("pw-"));
    }

    // A connection deleted while the keychain cannot be reached loses its
    // password from the keychain once it can be.
    void deletionWhileUnreachableIsCarriedOutLater_data()
    {
        QTest::addColumn<bool>("sameSession");
        QTest::newRow("after the next save") << true;
        QTest::newRow("at the next launch") << false;
    }
    void deletionWhileUnreachableIsCarriedOutLater()
    {
        QFETCH(bool, sameSession);
        auto manager = makeManager();
        manager->addConnection(config(idA, "a"));
        manager->addConnection(config(idB, "b"));
        QCoro::waitFor(manager->loadPasswords());
        manager->setPassword("pw-alpha", idA);
        manager->setPassword("pw-bravo", idB);

        m_secrets->setReachable(false);
        // The deletion clears the password in memory at once, though the keychain entry can only
        // be removed later.
        manager->deleteConnection(idA);
        QCOMPARE(manager->password(idA), std::nullopt);
        m_secrets->setReachable(true);
        if (sameSession) {
            manager->setPassword("pw-bravo-2", idB);
        } else {
            manager.reset();
            manager = makeManager();
            QCoro::waitFor(manager->loadPasswords());
        }

        // No key in the store, the dictionary included, may still hold the deleted password.
        for (const QString &key : m_secrets->keys())
            QVERIFY2(!m_secrets->stored(key)->contains("pw-alpha"), qPrintable(key));
        QCOMPARE(manager->password(idB), QString(sameSession ? "pw-bravo-2" : "pw-bravo"));
        QVERIFY(PreferencesWriter::instance().value(removalsKey).toStringList().isEmpty());
    }

    // The dictionary of earlier versions is removed only once every password
    // in it has its own entry; a write that fails leaves it in place.
    void dictionaryIsRemovedOnlyOnceEveryPasswordIsMoved_data()
    {
        QTest::addColumn<int>("failingWrites");
        QTest::newRow("every write succeeds") << 0;
        QTest::newRow("a write fails") << 1;
    }
    void dictionaryIsRemovedOnlyOnceEveryPasswordIsMoved()
    {
        QFETCH(int, failingWrites);
        const QString dictionary = QStringLiteral(R"({"%1":"pw-alpha","%2":"pw-bravo"})").arg(textA, textB);
        const QHash<QString, QString> expected{{textA, "pw-alpha"}, {textB, "pw-bravo"}};
        QCoro::waitFor(m_secrets->write(passwordsKey, dictionary));
        auto manager = makeManager();
        manager->addConnection(config(idA, "a"));
        manager->addConnection(config(idB, "b"));
        // One of the per-entry writes made while moving the dictionary fails.
        m_secrets->failNextWrites(failingWrites);
        QCoro::waitFor(manager->loadPasswords());
        QCOMPARE(manager->passwords(), expected);

        if (failingWrites) {
            // The dictionary stays while any password in it still lacks its own entry.
            QCOMPARE(m_secrets->stored(passwordsKey), dictionary);
            manager = makeManager(); // the next launch moves what is left
            QCoro::waitFor(manager->loadPasswords());
            QCOMPARE(manager->passwords(), expected);
        }
        QCOMPARE(m_secrets->stored(passwordsKey), std::nullopt);
        QCOMPARE(m_secrets->stored(entryKey(textA)), QStringLiteral("pw-alpha"));
        QCOMPARE(m_secrets->stored(entryKey(textB)), QStringLiteral("pw-bravo"));
        const QStringList changes = m_secrets->changes();
        // The dictionary is removed exactly once, as the last store change, after both entries
        // exist.
        QCOMPARE(changes.last(), QStringLiteral("remove ") + passwordsKey);
        QCOMPARE(changes.count(QStringLiteral("remove ") + passwordsKey), 1);
    }

    // Reads, writes and removals that fail are told once, until one succeeds.
    void unusableKeychainIsToldOnce()
    {
        // A locked read followed by a failing write gives a single storeFailed.
        m_secrets->failNextReads(1, SecretStoreError::Reason::locked);
        m_secrets->failNextWrites(1);
        auto manager = makeManager();
        QSignalSpy told(manager.get(), &ConnectionManager::storeFailed);
        QCoro::waitFor(manager->loadPasswords());
        manager->setPassword("pw-alpha", idA);
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.at(0).at(0).toString(),
                 QStringLiteral("The keychain is locked, so saved passwords cannot be read or saved. Passwords typed "
                                "meanwhile are kept until TarnelSQL quits."));

        manager->setPassword("pw-alpha", idA); // succeeds, and so does what was left
        // After a success, a new failure is told again, with text that depends on the reason.
        m_secrets->setReachable(false);
        manager->deleteConnection(idB);
        manager->setPassword("pw-bravo", idB);
        QCOMPARE(told.count(), 2);
        QCOMPARE(told.at(1).at(0).toString(),
                 QStringLiteral("No keychain is available, so saved passwords cannot be read or saved. Passwords "
                                "typed meanwhile are kept until TarnelSQL quits."));
    }

    void passwordSetWhileLoadingIsKeptAndSavedAfterTheRead()
    {
        auto gated = std::make_shared<GatedSecretStore>();
        const QString original = QStringLiteral(R"({"%1":"old a","%2":"b"})").arg(textA, textB);
        QCoro::waitFor(gated->inner.write(passwordsKey, original));
        ConnectionManager manager(baseKey, gated);
        // Left unawaited, so the load is suspended at the gate while the test acts.
        auto loading = manager.loadPasswords();

        manager.setPassword("new a", idA);
        QCOMPARE(gated->writes, 1); // its own entry; the dictionary is left
        QCOMPARE(gated->inner.stored(passwordsKey), original);

        gated->open();
        QCoro::waitFor(std::move(loading));
        // The password set during loading wins over the dictionary's "old a".
        const QHash<QString, QString> expected{{textA, "new a"}, {textB, "b"}};
        QCOMPARE(manager.passwords(), expected);
        QCOMPARE(gated->inner.stored(entryKey(textA)), QStringLiteral("new a"));
        QCOMPARE(gated->inner.stored(entryKey(textB)), QStringLiteral("b"));
        QCOMPARE(gated->inner.stored(passwordsKey), std::nullopt);
    }

    void connectionDeletedWhileLoadingLosesItsPassword()
    {
        auto gated = std::make_shared<GatedSecretStore>();
        QCoro::waitFor(gated->inner.write(passwordsKey, QStringLiteral(R"({"%1":"a","%2":"b"})").arg(textA, textB)));
        ConnectionManager manager(baseKey, gated);
        auto loading = manager.loadPasswords();
        manager.deleteConnection(idA);
        gated->open();
        QCoro::waitFor(std::move(loading));
        QCOMPARE(manager.passwords(), (QHash<QString, QString>{{textB, "b"}}));
        QCOMPARE(gated->inner.keys(), QStringList{entryKey(textB)});
        QCOMPARE(gated->inner.stored(entryKey(textB)), QStringLiteral("b"));
        QVERIFY(PreferencesWriter::instance().value(removalsKey).toStringList().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestConnectionManager)
#include "tst_connectionmanager.moc"
