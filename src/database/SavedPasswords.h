#pragma once

#include "database/SecretStoreError.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class SecretStore;

// The passwords of the saved connections, in memory and in the secret store,
// keyed by the connection id's text. Each connection has its own entry (base
// key + "_password_" + id text), so saving or removing one password never
// rewrites another.
//
// Passwords kept by earlier versions as one JSON dictionary (base key +
// "_passwords") are moved into their own entries; the dictionary is removed
// only once every password from it is in place.
//
// Entries are read when a password is needed (fetch), never all at once: a
// locked keychain asks the user to unlock it for each read.
// A read can fail, and a locked keychain whose unlock prompt was dismissed
// can answer "nothing stored": neither answer replaces a stored password, and
// what answered "nothing" is read again at the next need, or once a write has
// succeeded.
// What could not be done is done later: reads, writes and the move after the
// next request that succeeds; removals too, and those are also kept in the
// preferences (base key + "_passwords_to_remove") until they are done, so a
// deleted connection's password leaves the keychain at a later launch.
//
// A keychain that cannot be used is told once through unavailable(), until a
// request succeeds again; nothing logged ever holds a password.
class SavedPasswords : public QObject {
    Q_OBJECT
public:
    SavedPasswords(QString baseKey, std::shared_ptr<SecretStore> secrets, QObject *parent = nullptr);

    const QHash<QString, QString> &all() const { return m_passwords; }
    std::optional<QString> value(const QString &idText) const;
    // Why the id's password could not be read at the last attempt (the
    // keychain locked, its unlock prompt dismissed, or no keychain); none
    // once it was read, or set or removed here. Without a password held and
    // without a failure, nothing is saved for the id.
    std::optional<SecretStoreError::Reason> readFailure(const QString &idText) const;

    // Reads the entries of these ids (and the dictionary of earlier
    // versions). Writes and removals before it are kept and win over what it
    // reads.
    QCoro::Task<void> load(QStringList idTexts);
    // The id's password: the one held, or else what the store holds now.
    // Asked each time none is held, so a keychain unlocked since an earlier
    // read is read again; a read already under way for the id is awaited,
    // not repeated.
    QCoro::Task<std::optional<QString>> fetch(QString idText);
    void set(const QString &idText, const QString &password);
    void remove(const QString &idText);
    // Writes every password held into its own entry.
    void saveAll();

    static QString unavailableText(SecretStoreError::Reason reason);
    // Why a saved password could not be read, as the end of a sentence:
    // "the keychain stayed locked".
    static QString readFailureCause(SecretStoreError::Reason reason);
    // "The saved password could not be read: " and the cause.
    static QString readFailureText(SecretStoreError::Reason reason);

signals:
    // Passwords read from the store changed what is held.
    void changed();
    void unavailable(const QString &message);
    // A run over what was left to do ended.
    void settled();

private:
    QString entryKey(const QString &idText) const;
    QString dictionaryKey() const;
    QString removalsKey() const;
    void writeRemovals();
    bool hasWorkLeft() const;
    // Carries out what is left to do; one run at a time, and once more when
    // a request outside it succeeded meanwhile.
    QCoro::Task<void> settle();
    // One pass over what is left; false at the first request that fails.
    QCoro::Task<bool> settleOnce();
    QCoro::Task<bool> readDictionary();
    QCoro::Task<bool> readEntries();
    QCoro::Task<bool> moveDictionary();
    // Writes the id's password to its entry, or removes the entry when none
    // is held.
    QCoro::Task<bool> storeEntry(QString idText, bool fromSettle);
    void startStoreEntry(const QString &idText);
    void succeeded(bool fromSettle);
    void wroteOnce(bool fromSettle);
    void failed(const std::exception &error, const QString &what);
    // The ids left to read could not be read, for the reason of `error`.
    void leftUnread(const std::exception &error);

    QString m_baseKey;
    std::shared_ptr<SecretStore> m_secrets;
    QHash<QString, QString> m_passwords;
    // Bumped by each set and remove, so an older request's outcome does not
    // speak for the newer value.
    QHash<QString, int> m_versions;
    // Set or removed in this session (or left to remove by an earlier one):
    // what is held for them stands, whatever a read says.
    QSet<QString> m_changedHere;
    QStringList m_toRead;
    QHash<QString, SecretStoreError::Reason> m_readFailures;
    // Answered "nothing stored" before any write succeeded, when a locked
    // keychain whose prompt was dismissed answers so too: read again once a
    // write shows the keychain open.
    QStringList m_uncertain;
    bool m_dictionaryUncertain = false;
    bool m_writeSucceeded = false;
    QSet<QString> m_inStore;
    QSet<QString> m_unwritten;
    QStringList m_toRemove;
    bool m_dictionaryRead = false;
    QHash<QString, QString> m_dictionary;
    bool m_dictionaryToMove = false;
    bool m_loadRequested = false;
    bool m_settling = false;
    bool m_settleAgain = false;
    bool m_toldUnavailable = false;
};
