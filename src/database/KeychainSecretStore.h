#pragma once

#include "database/SecretStore.h"

#include <QString>

// Secrets in the system keychain through QtKeychain, under one service name.
// Never falls back to storing secrets in the clear: when no keychain service
// is reachable, every request throws SecretStoreError.
//
// A read whose unlock prompt was dismissed answers "nothing stored" in the
// keychain library (it then looks the entry up in another form and finds
// nothing); on a Secret Service the read asks whether the entry is there,
// locked, and then fails as "locked". Elsewhere it may still answer
// "nothing": callers never take a read's "nothing" as leave to replace what
// other entries hold.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString serviceName);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString secret) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_serviceName;
};
