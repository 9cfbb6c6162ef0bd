/*
 * Keeps saved passwords in memory by id text, backed by one secret-store entry per id, and moves
 * passwords from an older single JSON dictionary entry into those entries. Ids changed here are
 * recorded so that later reads never overwrite them, and a per-id version count lets an awaited
 * write tell whether a newer change came in meanwhile. Reads, retried writes, the dictionary move
 * and pending removals run in settle, which works through them one at a time in a loop that is
 * never run twice at once. Pending removals are kept through PreferencesWriter, so a later launch
 * finishes them. Every coroutine checks a QPointer after each await, because the object may be
 * deleted while it waits.
 */
#include "database/SavedPasswords.h"

#include "database/JsonFields.h"
#include "database/PreferencesWriter.h"
#include "database/SecretStore.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPasswords, "tarnel.passwords")

namespace {

// A JSON object of id texts to passwords; none unless every value is text.
std::optional<QHash<QString, QString>> decodeDictionary(const QString &text)
{
    // One value that is not text rejects the whole dictionary: {"a":"x","b":1} gives none.
    const std::optional<QJsonDocument> document = JsonFields::parseDocument(text.toUtf8());
    if (!document || !document->isObject())
        return std::nullopt;
    const QJsonObject object = document->object();
    QHash<QString, QString> passwords;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        passwords.insert(it.key(), it.value().toString());
    }
    return passwords;
}

SecretStoreError::Reason reasonOf(const std::exception &error)
{
    // Errors of any other type count as a plain failure.
    if (const auto *storeError = dynamic_cast<const SecretStoreError *>(&error))
        return storeError->reason();
    return SecretStoreError::Reason::failed;
}

} // namespace

SavedPasswords::SavedPasswords(QString baseKey, std::shared_ptr<SecretStore> secrets, QObject *parent)
    : QObject(parent)
    , m_baseKey(std::move(baseKey))
    , m_secrets(std::move(secrets))
{
    // Ids whose removal was still pending are marked as changed here, so no read brings their
    // password back.
    m_toRemove = PreferencesWriter::instance().value(removalsKey()).toStringList();
    for (const QString &idText : std::as_const(m_toRemove))
        m_changedHere.insert(idText);
}

std::optional<QString> SavedPasswords::value(const QString &idText) const
{
    const auto it = m_passwords.constFind(idText);
    if (it == m_passwords.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<SecretStoreError::Reason> SavedPasswords::readFailure(const QString &idText) const
{
    const auto it = m_readFailures.constFind(idText);
    if (it == m_readFailures.constEnd())
        return std::nullopt;
    return *it;
}

QString SavedPasswords::readFailureCause(SecretStoreError::Reason reason)
{
    switch (reason) {
    case SecretStoreError::Reason::locked:
        return QStringLiteral("the keychain stayed locked");
    case SecretStoreError::Reason::unreachable:
        return QStringLiteral("no keychain is available");
    case SecretStoreError::Reason::failed:
        break;
    }
    return QStringLiteral("the keychain could not be used");
}

QString SavedPasswords::readFailureText(SecretStoreError::Reason reason)
{
    return QStringLiteral("The saved password could not be read: %1.").arg(readFailureCause(reason));
}

QString SavedPasswords::unavailableText(SecretStoreError::Reason reason)
{
    switch (reason) {
    case SecretStoreError::Reason::locked:
        return QStringLiteral("The keychain is locked, so saved passwords cannot be read or saved. Passwords typed "
                              "meanwhile are kept until TarnelSQL quits.");
    case SecretStoreError::Reason::unreachable:
        return QStringLiteral("No keychain is available, so saved passwords cannot be read or saved. Passwords typed "
                              "meanwhile are kept until TarnelSQL quits.");
    case SecretStoreError::Reason::failed:
        break;
    }
    return QStringLiteral("The keychain could not be used, so saved passwords cannot be read or saved. Passwords "
                          "typed meanwhile are kept until TarnelSQL quits.");
}

QCoro::Task<void> SavedPasswords::load(QStringList idTexts)
{
    for (const QString &idText : std::as_const(idTexts)) {
        // Ids already queued, known to be in the store, or set or removed here are not read again.
        if (!m_toRead.contains(idText) && !m_inStore.contains(idText) && !m_changedHere.contains(idText))
            m_toRead.append(idText);
    }
    m_loadRequested = true;
    if (!m_settling) {
        co_await settle();
        co_return;
    }
    // A settle is already running: it is asked to run once more, and this call resumes when it
    // emits settled.
    m_settleAgain = true;
    co_await qCoro(this, &SavedPasswords::settled);
}

QCoro::Task<std::optional<QString>> SavedPasswords::fetch(QString idText)
{
    // A password already held is answered without asking the store.
    if (const std::optional<QString> held = value(idText))
        co_return held;
    QPointer<SavedPasswords> self(this);
    // What answered "nothing" before may have been a dismissed unlock prompt:
    // this need asks again.
    m_uncertain.removeAll(idText);
    // A dictionary that read as absent before any write had succeeded is read again.
    if (std::exchange(m_dictionaryUncertain, false))
        m_dictionaryRead = false;
    const QStringList needed{idText};
    co_await load(needed);
    // The object may have been deleted while loading.
    if (!self)
        co_return std::nullopt;
    co_return value(idText);
}

void SavedPasswords::set(const QString &idText, const QString &password)
{
    m_passwords.insert(idText, password);
    m_readFailures.remove(idText);
    // The version bump tells a write still awaiting for the older value not to record its result.
    ++m_versions[idText];
    m_changedHere.insert(idText);
    // An id set again is no longer to be removed, and the shortened list is saved.
    if (m_toRemove.removeAll(idText) > 0)
        writeRemovals();
    startStoreEntry(idText);
}

void SavedPasswords::remove(const QString &idText)
{
    m_passwords.remove(idText);
    m_readFailures.remove(idText);
    ++m_versions[idText];
    m_changedHere.insert(idText);
    // Nothing is left to write for a removed id, so a failed earlier write is not retried.
    m_unwritten.remove(idText);
    if (m_secrets && !m_toRemove.contains(idText)) {
        // Kept until the entry is gone, so a later launch still removes it.
        m_toRemove.append(idText);
        writeRemovals();
    }
    startStoreEntry(idText);
}

void SavedPasswords::saveAll()
{
    for (auto it = m_passwords.cbegin(); it != m_passwords.cend(); ++it)
        startStoreEntry(it.key());
}

void SavedPasswords::startStoreEntry(const QString &idText)
{
    // Without a store, passwords live only in memory until the application quits.
    if (m_secrets)
        storeEntry(idText, false); // runs on; it reports its own failure
}

QCoro::Task<bool> SavedPasswords::storeEntry(QString idText, bool fromSettle)
{
    QPointer<SavedPasswords> self(this);
    // The shared pointer keeps the store alive across the await, whatever happens to this object.
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    const int version = m_versions.value(idText);
    const std::optional<QString> password = value(idText);
    try {
        if (password)
            co_await secrets->write(entryKey(idText), *password);
        else
            co_await secrets->remove(entryKey(idText));
    } catch (const std::exception &error) {
        // Deleted meanwhile: no member may be touched.
        if (!self)
            co_return false;
        // A failed write is kept for settle to retry; a failed removal stays in m_toRemove, where
        // remove put it.
        if (password)
            m_unwritten.insert(idText);
        failed(error, password ? QStringLiteral("save a password") : QStringLiteral("remove a deleted password"));
        co_return false;
    }
    if (!self)
        co_return false;
    wroteOnce(fromSettle);
    // A newer set or remove during the await has its own write, which records the outcome instead.
    if (m_versions.value(idText) == version) {
        if (password) {
            m_unwritten.remove(idText);
            m_inStore.insert(idText);
        } else {
            m_inStore.remove(idText);
            // Until the dictionary of earlier versions is known to be gone,
            // the removal is kept: the move must not bring the password back.
            if (m_dictionaryRead && !m_dictionaryToMove && m_toRemove.removeAll(idText) > 0)
                writeRemovals();
        }
    }
    // Called only after any state changes above, so a settle it starts sees them.
    succeeded(fromSettle);
    co_return true;
}

QCoro::Task<void> SavedPasswords::settle()
{
    if (!m_secrets)
        co_return;
    if (m_settling) {
        m_settleAgain = true;
        co_return;
    }
    QPointer<SavedPasswords> self(this);
    m_settling = true;
    // A failed pass still ends the loop and emits settled; what is left waits for the next success
    // or request.
    do {
        m_settleAgain = false;
        co_await settleOnce();
        if (!self)
            co_return;
    } while (m_settleAgain && hasWorkLeft());
    m_settling = false;
    emit settled();
}

QCoro::Task<bool> SavedPasswords::settleOnce()
{
    QPointer<SavedPasswords> self(this);
    // The dictionary comes first so its ids join the reads, and reads come before writes. Each
    // step stops at the first failure and leaves the rest for a later pass.
    if (!co_await readDictionary() || !self)
        co_return false;
    if (!co_await readEntries() || !self)
        co_return false;
    // The sets are copied because storeEntry changes them while the loop runs.
    for (const QString &idText : QStringList(m_unwritten.cbegin(), m_unwritten.cend())) {
        if (!co_await storeEntry(idText, true) || !self)
            co_return false;
    }
    if (!co_await moveDictionary() || !self)
        co_return false;
    for (const QString &idText : QStringList(m_toRemove)) {
        if (!co_await storeEntry(idText, true) || !self)
            co_return false;
    }
    co_return true;
}

QCoro::Task<bool> SavedPasswords::readDictionary()
{
    // Read once; wroteOnce clears the mark when an absent answer may have been a dismissed prompt.
    if (m_dictionaryRead)
        co_return true;
    QPointer<SavedPasswords> self(this);
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    std::optional<QString> text;
    try {
        text = co_await secrets->read(dictionaryKey());
    } catch (const std::exception &error) {
        if (self) {
            leftUnread(error);
            failed(error, QStringLiteral("read the saved passwords"));
        }
        co_return false;
    }
    if (!self)
        co_return false;
    succeeded(true);
    m_dictionaryRead = true;
    if (!text) {
        // Absent before any write succeeded may mean the prompt was dismissed, so it is checked
        // again later.
        m_dictionaryUncertain = !m_writeSucceeded;
        co_return true;
    }
    const auto dictionary = decodeDictionary(*text);
    // An unreadable dictionary is never moved, and so never removed.
    if (!dictionary) {
        qCWarning(lcPasswords) << "The passwords saved by an earlier version could not be read; they are left as "
                                  "they are.";
        co_return true;
    }
    m_dictionary = *dictionary;
    m_dictionaryToMove = true;
    for (auto it = m_dictionary.cbegin(); it != m_dictionary.cend(); ++it) {
        // Each id in the dictionary is read from its own entry first, which wins over the
        // dictionary value.
        if (!m_toRead.contains(it.key()) && !m_inStore.contains(it.key()) && !m_changedHere.contains(it.key()))
            m_toRead.append(it.key());
    }
    co_return true;
}

QCoro::Task<bool> SavedPasswords::readEntries()
{
    QPointer<SavedPasswords> self(this);
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    bool changedAny = false;
    bool done = true;
    // One at a time: a locked keychain asks the user to unlock it for each.
    while (!m_toRead.isEmpty()) {
        const QString idText = m_toRead.constFirst();
        std::optional<QString> text;
        try {
            text = co_await secrets->read(entryKey(idText));
        } catch (const std::exception &error) {
            if (self) {
                leftUnread(error);
                failed(error, QStringLiteral("read a saved password"));
            }
            done = false;
            break;
        }
        if (!self)
            co_return false;
        succeeded(true);
        m_toRead.removeAll(idText);
        m_readFailures.remove(idText);
        if (m_changedHere.contains(idText))
            continue; // set or removed meanwhile: that stands
        if (text) {
            m_inStore.insert(idText);
            m_passwords.insert(idText, *text);
            changedAny = true;
        } else if (const auto old = m_dictionary.constFind(idText); old != m_dictionary.constEnd()) {
            m_passwords.insert(idText, *old);
            changedAny = true;
        } else if (!m_writeSucceeded) {
            m_uncertain.append(idText);
        }
        // Else nothing is stored, or the keychain said so for a prompt that
        // was dismissed: either way nothing is written over.
    }
    // Changed is emitted once per pass, however many passwords arrived.
    if (self && changedAny)
        emit changed();
    co_return done && self;
}

QCoro::Task<bool> SavedPasswords::moveDictionary()
{
    if (!m_dictionaryToMove)
        co_return true;
    QPointer<SavedPasswords> self(this);
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    // The values written come from m_passwords, filled by readEntries, which settleOnce runs to
    // completion before this.
    for (const QString &idText : m_dictionary.keys()) {
        // Set or removed here, or already in its own entry: in place.
        if (m_changedHere.contains(idText) || m_inStore.contains(idText))
            continue;
        if (!co_await storeEntry(idText, true) || !self)
            co_return false;
    }
    try {
        // The dictionary is removed only once every password in it is in its own entry.
        co_await secrets->remove(dictionaryKey());
    } catch (const std::exception &error) {
        if (self)
            failed(error, QStringLiteral("remove the passwords saved by an earlier version"));
        co_return false;
    }
    if (!self)
        co_return false;
    m_dictionaryToMove = false;
    m_dictionary.clear();
    succeeded(true);
    co_return true;
}

bool SavedPasswords::hasWorkLeft() const
{
    return !m_dictionaryRead || !m_toRead.isEmpty() || !m_toRemove.isEmpty() || !m_unwritten.isEmpty()
           || m_dictionaryToMove;
}

void SavedPasswords::succeeded(bool fromSettle)
{
    // After a success the next failure is reported again.
    m_toldUnavailable = false;
    // A success outside settle, such as a save, while a load is pending and work is left, starts a
    // settle, so reads that failed while the keychain was locked are retried.
    if (fromSettle || !m_loadRequested || !hasWorkLeft())
        return;
    settle(); // runs on; every request in it reports its own failure
}

void SavedPasswords::wroteOnce(bool fromSettle)
{
    // Only the first successful write acts: answers of absent given before it are asked again.
    if (std::exchange(m_writeSucceeded, true))
        return;
    for (const QString &idText : std::as_const(m_uncertain)) {
        if (!m_toRead.contains(idText) && !m_changedHere.contains(idText))
            m_toRead.append(idText);
    }
    m_uncertain.clear();
    if (std::exchange(m_dictionaryUncertain, false))
        m_dictionaryRead = false;
    // Inside settle the loop runs again to read them.
    if (fromSettle)
        m_settleAgain = true;
}

void SavedPasswords::failed(const std::exception &error, const QString &what)
{
    // The store's own text names the request and the keychain's answer,
    // never a secret.
    const SecretStoreError::Reason reason = reasonOf(error);
    switch (reason) {
    case SecretStoreError::Reason::locked:
        qCWarning(lcPasswords).noquote() << "Could not" << what << "- the keychain is locked:" << error.what();
        break;
    case SecretStoreError::Reason::unreachable:
        qCWarning(lcPasswords).noquote() << "Could not" << what << "- no keychain is reachable:" << error.what();
        break;
    case SecretStoreError::Reason::failed:
        qCWarning(lcPasswords).noquote() << "Could not" << what << "- the keychain refused:" << error.what();
        break;
    }
    // The user is told once until a request succeeds again.
    if (!std::exchange(m_toldUnavailable, true))
        emit unavailable(unavailableText(reason));
}

void SavedPasswords::leftUnread(const std::exception &error)
{
    const SecretStoreError::Reason reason = reasonOf(error);
    for (const QString &idText : std::as_const(m_toRead))
        m_readFailures.insert(idText, reason);
}

void SavedPasswords::writeRemovals()
{
    // The whole list is saved under one key; PreferencesWriter writes it on the next event loop
    // turn.
    PreferencesWriter::instance().write(removalsKey(), m_toRemove);
}

QString SavedPasswords::entryKey(const QString &idText) const
{
    // E.g. base key "conn" and id "7" give "conn_password_7".
    return m_baseKey + QStringLiteral("_password_") + idText;
}

QString SavedPasswords::dictionaryKey() const
{
    return m_baseKey + QStringLiteral("_passwords");
}

QString SavedPasswords::removalsKey() const
{
    return m_baseKey + QStringLiteral("_passwords_to_remove");
}
