#include "database/SavedConnectionsEntry.h"

#include "database/JsonDecodeError.h"
#include "database/JsonFields.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSettings>

Q_LOGGING_CATEGORY(lcSavedConnections, "tarnel.connectionstore")

namespace {

// Another instance holds the lock only while it writes the list, but on a
// busy machine one write can take seconds, and an instance saving several
// changes in a row takes the lock again right after it lets go. So the lock
// is asked for often (a short gap between two of its writes is enough),
// for long. A lock whose owner has died is stale at once, and QLockFile
// takes over one held longer than its stale time (30 s).
constexpr int lockPollMs = 10;
constexpr int lockWaitMs = 10000;

// False when the lock is still held by another instance after lockWaitMs,
// or when it cannot be taken at all (lock.error() tells which).
bool takeLock(QLockFile &lock)
{
    const QDeadlineTimer deadline(lockWaitMs);
    while (!lock.tryLock(lockPollMs)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
    }
    return true;
}

} // namespace

SavedConnectionsEntry::SavedConnectionsEntry(QString key) : m_key(std::move(key)) {}

std::optional<QList<ConnectionConfig>> SavedConnectionsEntry::decode(const QVariant &value)
{
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const std::optional<QJsonDocument> document = JsonFields::parseDocument(value.toByteArray());
    if (!document || !document->isArray())
        return std::nullopt;
    QList<ConnectionConfig> connections;
    try {
        for (const QJsonValue &element : document->array())
            connections.append(
                ConnectionConfig::fromJson(JsonFields::requireObject(element, QStringLiteral("connection"))));
    } catch (const JsonDecodeError &failure) {
        qCWarning(lcSavedConnections) << "Saved connections could not be read:" << failure.what();
        return std::nullopt;
    }
    return connections;
}

SavedConnectionsEntry::Loaded SavedConnectionsEntry::load(const QSettings &settings) const
{
    Loaded loaded;
    const QVariant value = settings.value(m_key);
    if (!value.isValid())
        return loaded;
    if (const auto connections = decode(value))
        loaded.connections = *connections;
    else
        loaded.unreadable = true;
    return loaded;
}

QString SavedConnectionsEntry::keptUnreadableKey(const QSettings &settings, const QVariant &value) const
{
    const QString base = m_key + QStringLiteral("_unreadable");
    for (int n = 1;; ++n) {
        const QString key = n == 1 ? base : base + QLatin1Char('_') + QString::number(n);
        const QVariant kept = settings.value(key);
        if (!kept.isValid() || kept == value)
            return key;
    }
}

QString SavedConnectionsEntry::lockFileName(const QSettings &settings) const
{
    return QFileInfo(settings.fileName()).absoluteDir().filePath(m_key + QStringLiteral(".lock"));
}

SavedConnectionsEntry::Written SavedConnectionsEntry::write(const QList<ConnectionChange> &changes,
                                                            const QList<ConnectionConfig> &current) const
{
    QSettings settings;
    Written result;
    result.fileName = settings.fileName();

    // QSettings locks the file itself only while it syncs; this lock spans
    // the read and the write of the list.
    QDir().mkpath(QFileInfo(result.fileName).absolutePath());
    QLockFile lock(lockFileName(settings));
    if (!takeLock(lock)) {
        if (lock.error() == QLockFile::LockFailedError) {
            // Writing now could overwrite what the other instance is writing:
            // the changes stay unwritten, for the next write.
            qCWarning(lcSavedConnections) << "The saved connections were not written: another instance kept the "
                                             "profile lock";
            result.connections = current;
            return result;
        }
        // No lock file can be made beside the preferences file; the write
        // itself may still succeed, and otherwise reports its failure.
        qCWarning(lcSavedConnections) << "Writing the saved connections without the profile lock, error"
                                      << lock.error();
    }

    settings.sync(); // what other instances wrote meanwhile
    const QVariant stored = settings.value(m_key);
    if (!stored.isValid()) {
        result.connections = current;
    } else if (const auto connections = decode(stored)) {
        result.connections = ConnectionChange::applied(*connections, changes);
    } else {
        settings.setValue(keptUnreadableKey(settings, stored), stored);
        result.keptUnreadable = true;
        result.connections = current;
    }

    QJsonArray array;
    for (const ConnectionConfig &config : std::as_const(result.connections))
        array.append(config.toJson());
    settings.setValue(m_key, QJsonDocument(array).toJson(QJsonDocument::Compact));
    settings.sync();
    result.written = settings.status() == QSettings::NoError;
    return result;
}
