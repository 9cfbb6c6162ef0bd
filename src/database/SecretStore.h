#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// Where secrets live: the system keychain in the application, memory in
// tests. One secret is a text under a key. Every operation throws
// SecretStoreError when the store cannot do it (not reachable, locked,
// refused); requests are carried out in the order they are issued.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored text, or none when nothing is stored under the key. A
    // failure is not the same answer as "nothing stored".
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Stores the text under the key, replacing what was there.
    virtual QCoro::Task<void> write(QString key, QString secret) = 0;
    // Removes what is stored under the key; nothing stored there is success.
    virtual QCoro::Task<void> remove(QString key) = 0;
};
