/*
 * Keeps the saved connections, their passwords and a per-connection database cache for the
 * interface, and writes each change back to the preferences. Construction loads the connections
 * and then the cache. loadPasswords() later loads passwords for the connections held at that
 * moment. Each connection edit changes the list in memory and queues a change. saveConnections()
 * passes both to the stored entry, which replays the changes onto what another instance may have
 * written, and the result replaces the list. The cache is written as one compact JSON document
 * under a key built from the defaults key.
 */
#include "database/ConnectionManager.h"

#include "database/JsonDecodeError.h"
#include "database/JsonFields.h"
#include "database/PreferencesWriter.h"
#include "database/SavedConnectionsEntry.h"
#include "database/SavedPasswords.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSettings>
#include <utility>

Q_LOGGING_CATEGORY(lcConnectionStore, "tarnel.connectionstore")

namespace {

// The byte data of a stored entry; none when the entry is missing or holds
// anything other than byte data.
std::optional<QByteArray> storedBytes(const QVariant &value)
{
    // The exact type is checked, so a stored string or number counts as missing instead of being
    // converted.
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

QStringList requireStringArray(const QJsonValue &value, const QString &what)
{
    // The first element that is not a string throws, so one bad entry rejects the whole list;
    // `what` names the part in the message.
    if (!value.isArray())
        throw JsonDecodeError(QStringLiteral("%1 is not an array").arg(what));
    QStringList list;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            throw JsonDecodeError(QStringLiteral("%1 holds a value that is not a string").arg(what));
        list.append(element.toString());
    }
    return list;
}

QJsonObject encodeListMap(const QHash<QUuid, QStringList> &map)
{
    QJsonObject object;
    // Each id's list is written as a JSON array under the id in text form.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(JsonFields::uuidText(it.key()), QJsonArray::fromStringList(it.value()));
    return object;
}

} // namespace

ConnectionManager::ConnectionManager(QString userDefaultsKey, std::shared_ptr<SecretStore> secrets, QObject *parent)
    : QObject(parent)
    , m_userDefaultsKey(std::move(userDefaultsKey))
    , m_passwords(new SavedPasswords(m_userDefaultsKey, std::move(secrets), this))
{
    // Loading emits no change signals. An unreadable connection list is kept in m_loadProblem
    // instead of going through storeFailed, since nothing can be connected to this object before
    // its constructor returns.
    load();
    // The database cache, the passwords left to remove, and what the views
    // keep (saved filter sets, diagram layouts): a change the user made that
    // did not reach the file is said, whoever wrote it.
    QObject::connect(&PreferencesWriter::instance(), &PreferencesWriter::writeNotDone, this,
                     [this](const QString &fileName) { emit storeFailed(writeFailedText(fileName)); });
    connect(m_passwords, &SavedPasswords::changed, this, &ConnectionManager::passwordsChanged);
    connect(m_passwords, &SavedPasswords::unavailable, this, &ConnectionManager::storeFailed);
}

void ConnectionManager::setLastActiveConnectionId(std::optional<QUuid> id)
{
    // This only updates memory and notifies. The id reaches the file with the next
    // saveDatabaseCache().
    m_lastActiveConnectionId = id;
    emit lastActiveConnectionIdChanged();
}

const QHash<QString, QString> &ConnectionManager::passwords() const
{
    return m_passwords->all();
}

std::optional<QString> ConnectionManager::password(const QUuid &id) const
{
    // Passwords are keyed by the id in text form, the same form used when they are loaded.
    return m_passwords->value(JsonFields::uuidText(id));
}

std::optional<SecretStoreError::Reason> ConnectionManager::passwordReadFailure(const QUuid &id) const
{
    return m_passwords->readFailure(JsonFields::uuidText(id));
}

QCoro::Task<void> ConnectionManager::loadPasswords()
{
    // Gathers the ids of the connections held at the time of the call and waits for the password
    // store to load them.
    QStringList idTexts;
    for (const ConnectionConfig &config : std::as_const(m_connections))
        idTexts.append(JsonFields::uuidText(config.id));
    co_await m_passwords->load(idTexts);
}

// The id is taken by value, so it lives in the coroutine frame while the fetch is suspended.
QCoro::Task<std::optional<QString>> ConnectionManager::fetchPassword(QUuid id)
{
    co_return co_await m_passwords->fetch(JsonFields::uuidText(id));
}

void ConnectionManager::setPassword(const QString &password, const QUuid &id)
{
    m_passwords->set(JsonFields::uuidText(id), password);
    emit passwordsChanged();
}

void ConnectionManager::cacheDatabases(const QStringList &databases, const QUuid &id)
{
    // This replaces the whole list for the id, and the full cache is rewritten right away.
    m_cachedDatabases.insert(id, databases);
    emit cachedDatabasesChanged();
    saveDatabaseCache();
}

void ConnectionManager::setLastSelectedDatabase(const QString &database, const QUuid &id)
{
    m_lastSelectedDatabase.insert(id, database);
    emit lastSelectedDatabaseChanged();
    // The selection reaches the file through markVisited's cache write, not through a separate
    // one.
    markVisited(database, id);
}

void ConnectionManager::markVisited(const QString &database, const QUuid &id)
{
    // Moves the database to the front of the id's visited list and drops any earlier copy.
    // Example: visiting b in [a, b, c] gives [b, a, c].
    QStringList visited = m_visitedDatabases.value(id);
    visited.removeAll(database);
    visited.prepend(database);
    m_visitedDatabases.insert(id, visited);
    emit visitedDatabasesChanged();
    saveDatabaseCache();
}

void ConnectionManager::addConnection(const ConnectionConfig &config)
{
    m_connections.append(config);
    emit connectionsChanged();
    // The change is queued before the write, so saveConnections() can replay it onto the stored
    // list.
    m_unwrittenChanges.append({ConnectionChange::Kind::add, config});
    saveConnections();
}

void ConnectionManager::updateConnection(const ConnectionConfig &config)
{
    // An id that is not in the list changes nothing: no signal, no queued change and no write.
    for (ConnectionConfig &saved : m_connections) {
        if (saved.id == config.id) {
            saved = config;
            emit connectionsChanged();
            m_unwrittenChanges.append({ConnectionChange::Kind::update, config});
            saveConnections();
            return;
        }
    }
}

void ConnectionManager::deleteConnection(const QUuid &id)
{
    // Unlike update, this queues a remove and emits every change signal even when no connection
    // had the id.
    m_connections.removeIf([&id](const ConnectionConfig &config) { return config.id == id; });
    emit connectionsChanged();
    ConnectionConfig removed;
    removed.id = id;
    m_unwrittenChanges.append({ConnectionChange::Kind::remove, removed});
    m_cachedDatabases.remove(id);
    emit cachedDatabasesChanged();
    m_visitedDatabases.remove(id);
    emit visitedDatabasesChanged();
    m_lastSelectedDatabase.remove(id);
    emit lastSelectedDatabaseChanged();
    m_passwords->remove(JsonFields::uuidText(id)); // removes its own entry only
    emit passwordsChanged();
    // Clearing the id first means the cache written below no longer names the deleted connection.
    if (m_lastActiveConnectionId == id)
        setLastActiveConnectionId(std::nullopt);

    saveConnections();
    saveDatabaseCache();
}

void ConnectionManager::saveConnections()
{
    // Passes the queued changes and the current list to the stored entry, which returns the list
    // as it now stands on file.
    const SavedConnectionsEntry::Written written =
        SavedConnectionsEntry(m_userDefaultsKey).write(m_unwrittenChanges, m_connections);
    if (written.written)
        m_unwrittenChanges.clear(); // else they are applied again at the next write
    if (written.connections != m_connections) {
        // Another instance added, changed or removed connections.
        m_connections = written.connections;
        emit connectionsChanged();
    }
    // std::exchange sets the flag and returns its old value. The unreadable notice is therefore
    // emitted at most once per manager, and never when load() has already recorded the problem.
    if (written.keptUnreadable && !std::exchange(m_toldUnreadable, true))
        emit storeFailed(unreadableConnectionsText());
    // A failed write is reported on every attempt, and its changes stay queued.
    if (!written.written)
        emit storeFailed(writeFailedText(written.fileName));
}

QString ConnectionManager::unreadableConnectionsText()
{
    return QStringLiteral("The saved connections could not be read. They are kept unchanged in the preferences "
                          "file, and connections added now are saved beside them.");
}

QString ConnectionManager::writeFailedText(const QString &fileName)
{
    return QStringLiteral("Settings could not be saved to \u201C%1\u201D. Your changes are kept until TarnelSQL "
                          "quits.")
        .arg(QDir::toNativeSeparators(fileName));
}

void ConnectionManager::saveDatabaseCache()
{
    // The whole cache is rebuilt from memory on each write.
    QJsonObject lastSelected;
    for (auto it = m_lastSelectedDatabase.cbegin(); it != m_lastSelectedDatabase.cend(); ++it)
        lastSelected.insert(JsonFields::uuidText(it.key()), it.value());
    QJsonObject payload{
        {QStringLiteral("databases"), encodeListMap(m_cachedDatabases)},
        {QStringLiteral("lastSelected"), lastSelected},
        {QStringLiteral("visited"), encodeListMap(m_visitedDatabases)},
    };
    // The last active id is left out when none is set.
    if (m_lastActiveConnectionId)
        payload.insert(QStringLiteral("lastActiveConnectionId"), JsonFields::uuidText(*m_lastActiveConnectionId));
    writeSetting(cacheKey(), QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

void ConnectionManager::savePasswords()
{
    m_passwords->saveAll();
}

void ConnectionManager::load()
{
    // A default-constructed QSettings uses the application's organisation and name.
    const QSettings settings;
    loadConnections(settings);
    loadDatabaseCache();
}

void ConnectionManager::loadConnections(const QSettings &settings)
{
    const SavedConnectionsEntry::Loaded loaded = SavedConnectionsEntry(m_userDefaultsKey).load(settings);
    m_connections = loaded.connections;
    // The flag is set as well, so a later saveConnections() does not report the same problem a
    // second time.
    if (loaded.unreadable) {
        m_loadProblem = unreadableConnectionsText();
        m_toldUnreadable = true;
    }
}

void ConnectionManager::loadDatabaseCache()
{
    // A cache write of this session may not have reached the file yet.
    const auto data = storedBytes(PreferencesWriter::instance().value(cacheKey()));
    // Missing data, data that is not bytes, or JSON that is not an object leaves the cache empty
    // without a warning; only a decode failure below is logged.
    if (!data)
        return;
    const auto document = JsonFields::parseDocument(*data);
    if (!document || !document->isObject())
        return;

    // Decode the whole payload before taking anything from it: one bad value
    // loses the whole cache.
    QHash<QString, QStringList> databases;
    QHash<QString, QString> lastSelected;
    QHash<QString, QStringList> visited;
    std::optional<QString> lastActive;
    try {
        const QJsonObject root = document->object();
        // All three maps are required; only lastActiveConnectionId may be absent.
        const QJsonObject databasesObject = JsonFields::requireObject(root, QStringLiteral("databases"));
        const QJsonObject lastSelectedObject = JsonFields::requireObject(root, QStringLiteral("lastSelected"));
        const QJsonObject visitedObject = JsonFields::requireObject(root, QStringLiteral("visited"));
        for (auto it = databasesObject.constBegin(); it != databasesObject.constEnd(); ++it)
            databases.insert(it.key(), requireStringArray(it.value(), QStringLiteral("databases")));
        for (auto it = lastSelectedObject.constBegin(); it != lastSelectedObject.constEnd(); ++it)
            lastSelected.insert(it.key(), JsonFields::requireString(lastSelectedObject, it.key()));
        for (auto it = visitedObject.constBegin(); it != visitedObject.constEnd(); ++it)
            visited.insert(it.key(), requireStringArray(it.value(), QStringLiteral("visited")));
        lastActive = JsonFields::optionalString(root, QStringLiteral("lastActiveConnectionId"));
    } catch (const JsonDecodeError &error) {
        qCWarning(lcConnectionStore) << "The database cache could not be read:" << error.what();
        return;
    }

    // A list under a key that is not an id is kept under a fresh id.
    for (auto it = databases.cbegin(); it != databases.cend(); ++it)
        m_cachedDatabases.insert(JsonFields::parseUuid(it.key()).value_or(QUuid::createUuid()), it.value());
    // Unlike the database lists, a selection under a key that is not an id is dropped.
    for (auto it = lastSelected.cbegin(); it != lastSelected.cend(); ++it) {
        if (const auto id = JsonFields::parseUuid(it.key()))
            m_lastSelectedDatabase.insert(*id, it.value());
    }
    for (auto it = visited.cbegin(); it != visited.cend(); ++it) {
        if (const auto id = JsonFields::parseUuid(it.key()))
            m_visitedDatabases.insert(*id, it.value());
    }
    // A last active id that does not parse leaves the value unset.
    if (lastActive)
        m_lastActiveConnectionId = JsonFields::parseUuid(*lastActive);
}

// Written off the interface thread on the next turn of the event loop,
// together with the other writes of this turn, and only when it differs from
// the stored value; a failure comes back through storeFailed().
void ConnectionManager::writeSetting(const QString &key, const QByteArray &data)
{
    PreferencesWriter::instance().write(key, data);
}

QString ConnectionManager::cacheKey() const
{
    // Example: a defaults key K gives "K_db_cache".
    return m_userDefaultsKey + QStringLiteral("_db_cache");
}
