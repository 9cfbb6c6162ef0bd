#pragma once

#include "database/SecretStore.h"
#include "database/SecretStoreError.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Secrets kept in memory for the life of the object: the store of tests and
// of sessions without a reachable keychain. Can be made unreachable, or
// scripted to fail or to miss the next requests, to stand in for a keychain
// that is locked or whose unlock prompt is dismissed.
class MemorySecretStore : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString secret) override;
    QCoro::Task<void> remove(QString key) override;

    // While unreachable, every request throws SecretStoreError (unreachable)
    // and changes nothing.
    void setReachable(bool reachable) { m_reachable = reachable; }
    bool isReachable() const { return m_reachable; }
    // The next `count` reads throw SecretStoreError with the reason, as a
    // keychain that is locked or busy for a moment.
    void failNextReads(int count, SecretStoreError::Reason reason = SecretStoreError::Reason::failed)
    {
        m_failingReads = count;
        m_failingReadReason = reason;
    }
    // The next `count` reads answer "nothing stored" whatever is stored, as
    // the keychain library answers after its unlock prompt was dismissed.
    void missNextReads(int count) { m_missingReads = count; }
    // The next `count` writes throw SecretStoreError and store nothing.
    void failNextWrites(int count) { m_failingWrites = count; }

    // What is stored under the key, read at once, whether reachable or not.
    std::optional<QString> stored(const QString &key) const;
    QStringList keys() const { return m_secrets.keys(); }
    // Every write and removal carried out, in order: "write KEY", "remove KEY".
    const QStringList &changes() const { return m_changes; }

private:
    void checkReachable() const;

    QHash<QString, QString> m_secrets;
    QStringList m_changes;
    bool m_reachable = true;
    int m_failingReads = 0;
    SecretStoreError::Reason m_failingReadReason = SecretStoreError::Reason::failed;
    int m_missingReads = 0;
    int m_failingWrites = 0;
};
