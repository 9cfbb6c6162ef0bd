#include "database/MemorySecretStore.h"

#include "database/SecretStoreError.h"

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key)
{
    if (!m_reachable)
        throw SecretStoreError("the secret store is not reachable");
    if (m_failingReads > 0) {
        --m_failingReads;
        throw SecretStoreError("the secret store could not be read");
    }
    co_return stored(key);
}

QCoro::Task<bool> MemorySecretStore::write(QString key, QString secret)
{
    if (!m_reachable)
        co_return false;
    m_secrets.insert(key, secret);
    co_return true;
}

std::optional<QString> MemorySecretStore::stored(const QString &key) const
{
    const auto it = m_secrets.constFind(key);
    if (it == m_secrets.constEnd())
        return std::nullopt;
    return *it;
}
