#pragma once

#include "database/SecretStore.h"

#include <QString>

// Secrets in the system keychain through QtKeychain, under one service name.
// Never falls back to storing secrets in the clear: when no keychain service
// is reachable, read throws SecretStoreError and write gives false.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString serviceName);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString secret) override;

private:
    QString m_serviceName;
};
