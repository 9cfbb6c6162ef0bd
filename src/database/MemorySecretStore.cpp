/*
 * Keeps secrets in a hash and plays back scripted outcomes. Each request first checks
 * reachability, then any counted failures or misses, and each of these is used up before stored
 * values are touched.
 */
#include "database/MemorySecretStore.h"

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key)
{
    checkReachable();
    // Failures are counted before misses, so with one of each the first read throws and the second
    // answers nothing.
    if (m_failingReads > 0) {
        --m_failingReads;
        throw SecretStoreError(m_failingReadReason, "the secret store could not be read");
    }
    if (m_missingReads > 0) {
        --m_missingReads;
        co_return std::nullopt;
    }
    co_return stored(key);
}

QCoro::Task<void> MemorySecretStore::write(QString key, QString secret)
{
    checkReachable();
    if (m_failingWrites > 0) {
        --m_failingWrites;
        throw SecretStoreError(SecretStoreError::Reason::failed, "the secret store could not be written");
    }
    m_secrets.insert(key, secret);
    m_changes.append(QStringLiteral("write ") + key);
    co_return;
}

QCoro::Task<void> MemorySecretStore::remove(QString key)
{
    checkReachable();
    // Only the removal of a stored key is logged in changes; removing an absent key neither logs
    // nor throws.
    if (m_secrets.remove(key))
        m_changes.append(QStringLiteral("remove ") + key);
    co_return;
}

std::optional<QString> MemorySecretStore::stored(const QString &key) const
{
    const auto it = m_secrets.constFind(key);
    if (it == m_secrets.constEnd())
        return std::nullopt;
    return *it;
}

void MemorySecretStore::checkReachable() const
{
    if (!m_reachable)
        throw SecretStoreError(SecretStoreError::Reason::unreachable, "the secret store is not reachable");
}
