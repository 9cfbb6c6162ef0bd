#pragma once

#include "database/ConnectionChange.h"
#include "database/ConnectionConfig.h"
#include "database/SecretStoreError.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <optional>

class QSettings;
class SavedPasswords;
class SecretStore;

// The one store of saved connections and of what is remembered about each:
// its password, the databases of its last listing, the databases opened on
// it (most recent first), the database last opened and the connection used
// last. Connections and the database cache live in the preferences store
// (QSettings) under the base key: the connections are written at once after
// each change, the database cache through the PreferencesWriter (coalesced,
// off the interface thread, only when it changed).
// Passwords never go to the preferences store: they are kept in the secret
// store, one entry per connection, and in memory (see SavedPasswords).
//
// The saved connections are written by applying this instance's changes to
// the list as it is stored now (another instance may share the profile); a
// stored list that cannot be read is kept under another key, never
// overwritten. Problems with the preferences file are reported through
// loadProblem() and storeFailed(), as texts for the user; so is every failed
// write of the PreferencesWriter, whoever asked for it (saved filter sets and
// diagram layouts too), once per failed write.
//
// Every field has a change signal, emitted on every assignment.
class ConnectionManager : public QObject {
    Q_OBJECT
public:
    ConnectionManager(QString userDefaultsKey, std::shared_ptr<SecretStore> secrets, QObject *parent = nullptr);

    const QList<ConnectionConfig> &connections() const { return m_connections; }
    const QHash<QUuid, QStringList> &cachedDatabases() const { return m_cachedDatabases; }
    const QHash<QUuid, QStringList> &visitedDatabases() const { return m_visitedDatabases; }
    const QHash<QUuid, QString> &lastSelectedDatabase() const { return m_lastSelectedDatabase; }
    std::optional<QUuid> lastActiveConnectionId() const { return m_lastActiveConnectionId; }
    void setLastActiveConnectionId(std::optional<QUuid> id);
    QString userDefaultsKey() const { return m_userDefaultsKey; }
    // Keyed by the connection id's canonical upper-case text.
    const QHash<QString, QString> &passwords() const;
    // The stored password of a connection, or none.
    std::optional<QString> password(const QUuid &id) const;
    // Why the connection's password could not be read from the secret store
    // at the last attempt; none when it was read or nothing is saved.
    std::optional<SecretStoreError::Reason> passwordReadFailure(const QUuid &id) const;
    // What went wrong when the store was loaded, for the user: the saved
    // connections could not be read. None when all went well.
    std::optional<QString> loadProblem() const { return m_loadProblem; }
    static QString unreadableConnectionsText();
    static QString writeFailedText(const QString &fileName);

    // Reads every saved connection's password from the secret store.
    // Passwords set or removed before are kept as they are.
    QCoro::Task<void> loadPasswords();
    // The stored password of a connection; when none is held, the secret
    // store is asked (again) for it, and only for it.
    QCoro::Task<std::optional<QString>> fetchPassword(QUuid id);

    void setPassword(const QString &password, const QUuid &id);
    void cacheDatabases(const QStringList &databases, const QUuid &id);
    void setLastSelectedDatabase(const QString &database, const QUuid &id);
    void markVisited(const QString &database, const QUuid &id);
    void addConnection(const ConnectionConfig &config);
    void updateConnection(const ConnectionConfig &config);
    void deleteConnection(const QUuid &id);
    void saveConnections();
    void saveDatabaseCache();
    // Writes every password held into its own entry.
    void savePasswords();

signals:
    void connectionsChanged();
    void cachedDatabasesChanged();
    void visitedDatabasesChanged();
    void lastSelectedDatabaseChanged();
    void lastActiveConnectionIdChanged();
    void passwordsChanged();
    // A change could not be written to the preferences file, or the stored
    // connections turned out to be unreadable; `message` is for the user.
    void storeFailed(const QString &message);

private:
    void load();
    void loadConnections(const QSettings &settings);
    void loadDatabaseCache();
    void writeSetting(const QString &key, const QByteArray &data);
    QString cacheKey() const;

    QList<ConnectionConfig> m_connections;
    QHash<QUuid, QStringList> m_cachedDatabases;
    QHash<QUuid, QStringList> m_visitedDatabases;
    QHash<QUuid, QString> m_lastSelectedDatabase;
    std::optional<QUuid> m_lastActiveConnectionId;
    QString m_userDefaultsKey;
    SavedPasswords *m_passwords;
    // Changes to the connections not yet written, applied again to the
    // stored list at the next write after a failed one.
    QList<ConnectionChange> m_unwrittenChanges;
    std::optional<QString> m_loadProblem;
    bool m_toldUnreadable = false;
};
