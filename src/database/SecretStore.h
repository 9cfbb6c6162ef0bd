#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// Where secrets live: the system keychain in the application, memory in
// tests. One secret is a text under a key.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored text, or none when nothing is stored under the key. Throws
    // SecretStoreError when the store cannot be read (not reachable, locked,
    // refused): that is not the same answer as "nothing stored".
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Stores the text; returns false when the store cannot be reached. Writes
    // are applied in the order they are issued.
    virtual QCoro::Task<bool> write(QString key, QString secret) = 0;
};
