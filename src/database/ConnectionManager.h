#pragma once

#include "database/ConnectionChange.h"
#include "database/ConnectionConfig.h"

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
class SecretStore;

// The one store of saved connections and of what is remembered about each:
// its password, the databases of its last listing, the databases opened on
// it (most recent first), the database last opened and the connection used
// last. Connections and the database cache live in the preferences store
// (QSettings) under the base key: the connections are written at once after
// each change, the database cache through the PreferencesWriter (coalesced,
// off the interface thread, only when it changed).
// Passwords never go to the preferences store: they are kept in the secret
// store as one JSON dictionary (id text -> password) under
// base key + "_passwords", and in memory.
//
// The saved connections are written by applying this instance's changes to
// the list as it is stored now (another instance may share the profile); a
// stored list that cannot be read is kept under another key, never
// overwritten. Problems with the preferences file are reported through
// loadProblem() and storeFailed(), as texts for the user.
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
    const QHash<QString, QString> &passwords() const { return m_passwords; }
    // The stored password of a connection, or none.
    std::optional<QString> password(const QUuid &id) const;
    // What went wrong when the store was loaded, for the user: the saved
    // connections could not be read. None when all went well.
    std::optional<QString> loadProblem() const { return m_loadProblem; }
    static QString unreadableConnectionsText();
    static QString writeFailedText(const QString &fileName);

    // Reads the passwords from the secret store. The application awaits it
    // once at start-up, before the last connection is restored. Passwords
    // set or removed before a read succeeds are kept and merged into what it
    // returns. Until a read has succeeded nothing is written to the secret
    // store (a dictionary built without the stored one would replace it);
    // each save meanwhile tries the read again.
    QCoro::Task<void> loadPasswords();

    void setPassword(const QString &password, const QUuid &id);
    void cacheDatabases(const QStringList &databases, const QUuid &id);
    void setLastSelectedDatabase(const QString &database, const QUuid &id);
    void markVisited(const QString &database, const QUuid &id);
    void addConnection(const ConnectionConfig &config);
    void updateConnection(const ConnectionConfig &config);
    void deleteConnection(const QUuid &id);
    void saveConnections();
    void saveDatabaseCache();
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
    void notePasswordChange(const QString &idText);
    QString cacheKey() const;
    QString passwordsKey() const;
    // Writes one secret and reports its own failures; touches no manager
    // state, so it may outlive the manager.
    static QCoro::Task<void> writeSecret(std::shared_ptr<SecretStore> secrets, QString key, QString secret);

    QList<ConnectionConfig> m_connections;
    QHash<QUuid, QStringList> m_cachedDatabases;
    QHash<QUuid, QStringList> m_visitedDatabases;
    QHash<QUuid, QString> m_lastSelectedDatabase;
    std::optional<QUuid> m_lastActiveConnectionId;
    QString m_userDefaultsKey;
    QHash<QString, QString> m_passwords;
    std::shared_ptr<SecretStore> m_secrets;
    // Changes to the connections not yet written, applied again to the
    // stored list at the next write after a failed one.
    QList<ConnectionChange> m_unwrittenChanges;
    std::optional<QString> m_loadProblem;
    bool m_toldUnreadable = false;
    // Until a read of the stored passwords has succeeded, and while one
    // runs, saves wait for it (so they cannot replace the stored dictionary
    // with a partial one), and ids whose password changed meanwhile keep
    // their new value when the read's result is merged in.
    bool m_passwordsRead = false;
    bool m_readingPasswords = false;
    bool m_passwordSaveWaiting = false;
    QSet<QString> m_passwordsChangedBeforeRead;
};
