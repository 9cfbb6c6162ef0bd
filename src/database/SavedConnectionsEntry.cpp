#include "database/SavedConnectionsEntry.h"

#include "database/JsonDecodeError.h"
#include "database/JsonFields.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSettings>

Q_LOGGING_CATEGORY(lcSavedConnections, "tarnel.connectionstore")

namespace {
// Another instance holds the lock only while it writes one entry.
constexpr int lockTimeoutMs = 2000;
}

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
    if (!lock.tryLock(lockTimeoutMs))
        qCWarning(lcSavedConnections) << "Writing the saved connections without the profile lock, error"
                                      << lock.error();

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
