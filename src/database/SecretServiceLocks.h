#pragma once

#include <QCoroTask>
#include <QString>

// What the desktop's Secret Service (the keychain on Linux desktops) holds
// locked. Its unlock prompt, when dismissed, makes a read answer as if
// nothing were stored; asking whether an entry is there but locked tells
// the two apart, without a prompt.
namespace SecretServiceLocks {

// Whether an entry of the keychain library's under `key` for `service` is
// stored locked. False when no Secret Service answers (another keychain is
// in use) or the answer does not come within a few seconds.
QCoro::Task<bool> holdsLockedEntry(QString service, QString key);

} // namespace SecretServiceLocks
