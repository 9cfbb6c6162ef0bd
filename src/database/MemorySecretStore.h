#pragma once

#include "database/SecretStore.h"

#include <QHash>
#include <QString>

// Secrets kept in memory for the life of the object: the store of tests and
// of sessions without a reachable keychain. Can be made unreachable to stand
// in for a keychain that refuses every request, or made to fail reads.
class MemorySecretStore : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString secret) override;

    // While unreachable, read throws SecretStoreError and write stores
    // nothing and gives false.
    void setReachable(bool reachable) { m_reachable = reachable; }
    bool isReachable() const { return m_reachable; }
    // The next `count` reads throw SecretStoreError, as a keychain that is
    // locked or busy for a moment.
    void failNextReads(int count) { m_failingReads = count; }

    // What is stored under the key, read at once, whether reachable or not.
    std::optional<QString> stored(const QString &key) const;

private:
    QHash<QString, QString> m_secrets;
    bool m_reachable = true;
    int m_failingReads = 0;
};
