#include "database/ConnectionManager.h"

#include "database/JsonDecodeError.h"
#include "database/JsonFields.h"
#include "database/PreferencesWriter.h"
#include "database/SavedConnectionsEntry.h"
#include "database/SecretStore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QSettings>
#include <utility>

Q_LOGGING_CATEGORY(lcConnectionStore, "tarnel.connectionstore")

namespace {

std::optional<QJsonDocument> parseJson(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

// The byte data of a stored entry; none when the entry is missing or holds
// anything other than byte data.
std::optional<QByteArray> storedBytes(const QVariant &value)
{
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

QStringList requireStringArray(const QJsonValue &value, const QString &what)
{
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
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(JsonFields::uuidText(it.key()), QJsonArray::fromStringList(it.value()));
    return object;
}

// A JSON object of id texts to passwords; none unless every value is text.
std::optional<QHash<QString, QString>> decodePasswords(const QString &text)
{
    const auto document = parseJson(text.toUtf8());
    if (!document || !document->isObject())
        return std::nullopt;
    const QJsonObject object = document->object();
    QHash<QString, QString> passwords;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        passwords.insert(it.key(), it.value().toString());
    }
    return passwords;
}

} // namespace

ConnectionManager::ConnectionManager(QString userDefaultsKey, std::shared_ptr<SecretStore> secrets, QObject *parent)
    : QObject(parent)
    , m_userDefaultsKey(std::move(userDefaultsKey))
    , m_secrets(std::move(secrets))
{
    load();
    QObject::connect(&PreferencesWriter::instance(), &PreferencesWriter::writeFailed, this,
                     [this](const QString &key, const QString &fileName) {
                         if (key == cacheKey())
                             emit storeFailed(writeFailedText(fileName));
                     });
}

void ConnectionManager::setLastActiveConnectionId(std::optional<QUuid> id)
{
    m_lastActiveConnectionId = id;
    emit lastActiveConnectionIdChanged();
}

std::optional<QString> ConnectionManager::password(const QUuid &id) const
{
    const auto it = m_passwords.constFind(JsonFields::uuidText(id));
    if (it == m_passwords.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<void> ConnectionManager::loadPasswords()
{
    if (!m_secrets || m_readingPasswords)
        co_return;
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    const QString key = passwordsKey();
    QPointer<ConnectionManager> self(this);
    m_readingPasswords = true;

    std::optional<QString> text;
    bool readSucceeded = false;
    try {
        text = co_await secrets->read(key);
        readSucceeded = true;
    } catch (const std::exception &error) {
        qCWarning(lcConnectionStore) << "Could not read the stored passwords:" << error.what()
                                     << "- passwords are kept in memory until they can be read.";
    }
    if (!self)
        co_return;
    m_readingPasswords = false;
    if (!readSucceeded) {
        // Before any read succeeded, a waiting save waits for the next one
        // that does; after one, memory holds the merged dictionary.
        if (m_passwordsRead && std::exchange(m_passwordSaveWaiting, false))
            savePasswords();
        co_return;
    }
    m_passwordsRead = true;

    const auto loaded = text ? decodePasswords(*text) : std::nullopt;
    if (loaded) {
        QHash<QString, QString> merged = *loaded;
        for (const QString &idText : std::as_const(m_passwordsChangedBeforeRead)) {
            const auto current = m_passwords.constFind(idText);
            if (current == m_passwords.constEnd())
                merged.remove(idText);
            else
                merged.insert(idText, *current);
        }
        m_passwords = merged;
        emit passwordsChanged();
    }
    m_passwordsChangedBeforeRead.clear();
    if (std::exchange(m_passwordSaveWaiting, false))
        savePasswords();
}

void ConnectionManager::setPassword(const QString &password, const QUuid &id)
{
    const QString idText = JsonFields::uuidText(id);
    m_passwords.insert(idText, password);
    notePasswordChange(idText);
    emit passwordsChanged();
    savePasswords();
}

void ConnectionManager::cacheDatabases(const QStringList &databases, const QUuid &id)
{
    m_cachedDatabases.insert(id, databases);
    emit cachedDatabasesChanged();
    saveDatabaseCache();
}

void ConnectionManager::setLastSelectedDatabase(const QString &database, const QUuid &id)
{
    m_lastSelectedDatabase.insert(id, database);
    emit lastSelectedDatabaseChanged();
    markVisited(database, id);
}

void ConnectionManager::markVisited(const QString &database, const QUuid &id)
{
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
    m_unwrittenChanges.append({ConnectionChange::Kind::add, config});
    saveConnections();
}

void ConnectionManager::updateConnection(const ConnectionConfig &config)
{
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
    const QString idText = JsonFields::uuidText(id);
    m_passwords.remove(idText);
    notePasswordChange(idText);
    emit passwordsChanged();
    if (m_lastActiveConnectionId == id)
        setLastActiveConnectionId(std::nullopt);

    saveConnections();
    saveDatabaseCache();
    savePasswords();
}

void ConnectionManager::saveConnections()
{
    const SavedConnectionsEntry::Written written =
        SavedConnectionsEntry(m_userDefaultsKey).write(m_unwrittenChanges, m_connections);
    if (written.written)
        m_unwrittenChanges.clear(); // else they are applied again at the next write
    if (written.connections != m_connections) {
        // Another instance added, changed or removed connections.
        m_connections = written.connections;
        emit connectionsChanged();
    }
    if (written.keptUnreadable && !std::exchange(m_toldUnreadable, true))
        emit storeFailed(unreadableConnectionsText());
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
    QJsonObject lastSelected;
    for (auto it = m_lastSelectedDatabase.cbegin(); it != m_lastSelectedDatabase.cend(); ++it)
        lastSelected.insert(JsonFields::uuidText(it.key()), it.value());
    QJsonObject payload{
        {QStringLiteral("databases"), encodeListMap(m_cachedDatabases)},
        {QStringLiteral("lastSelected"), lastSelected},
        {QStringLiteral("visited"), encodeListMap(m_visitedDatabases)},
    };
    if (m_lastActiveConnectionId)
        payload.insert(QStringLiteral("lastActiveConnectionId"), JsonFields::uuidText(*m_lastActiveConnectionId));
    writeSetting(cacheKey(), QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

void ConnectionManager::savePasswords()
{
    if (!m_secrets)
        return;
    if (m_readingPasswords) {
        m_passwordSaveWaiting = true;
        return;
    }
    if (!m_passwordsRead) {
        // The stored dictionary is not known yet: read it first; the save
        // follows a read that succeeds.
        m_passwordSaveWaiting = true;
        loadPasswords(); // runs on; it reports its own failure
        return;
    }
    QJsonObject object;
    for (auto it = m_passwords.cbegin(); it != m_passwords.cend(); ++it)
        object.insert(it.key(), it.value());
    // The write starts here, so writes reach the store in the order of the
    // saves; it finishes on its own.
    writeSecret(m_secrets, passwordsKey(), QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

QCoro::Task<void> ConnectionManager::writeSecret(std::shared_ptr<SecretStore> secrets, QString key, QString secret)
{
    try {
        if (!co_await secrets->write(key, secret))
            qCInfo(lcConnectionStore) << "No keychain is reachable: passwords are kept for this session only.";
    } catch (const std::exception &error) {
        qCWarning(lcConnectionStore) << "Could not store the passwords:" << error.what();
    }
}

void ConnectionManager::load()
{
    const QSettings settings;
    loadConnections(settings);
    loadDatabaseCache();
}

void ConnectionManager::loadConnections(const QSettings &settings)
{
    const SavedConnectionsEntry::Loaded loaded = SavedConnectionsEntry(m_userDefaultsKey).load(settings);
    m_connections = loaded.connections;
    if (loaded.unreadable) {
        m_loadProblem = unreadableConnectionsText();
        m_toldUnreadable = true;
    }
}

void ConnectionManager::loadDatabaseCache()
{
    // A cache write of this session may not have reached the file yet.
    const auto data = storedBytes(PreferencesWriter::instance().value(cacheKey()));
    if (!data)
        return;
    const auto document = parseJson(*data);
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
    for (auto it = lastSelected.cbegin(); it != lastSelected.cend(); ++it) {
        if (const auto id = JsonFields::parseUuid(it.key()))
            m_lastSelectedDatabase.insert(*id, it.value());
    }
    for (auto it = visited.cbegin(); it != visited.cend(); ++it) {
        if (const auto id = JsonFields::parseUuid(it.key()))
            m_visitedDatabases.insert(*id, it.value());
    }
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

void ConnectionManager::notePasswordChange(const QString &idText)
{
    if (!m_passwordsRead || m_readingPasswords)
        m_passwordsChangedBeforeRead.insert(idText);
}

QString ConnectionManager::cacheKey() const
{
    return m_userDefaultsKey + QStringLiteral("_db_cache");
}

QString ConnectionManager::passwordsKey() const
{
    return m_userDefaultsKey + QStringLiteral("_passwords");
}
