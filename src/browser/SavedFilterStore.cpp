/*
 * Builds the preferences key for one table's saved filter sets, then reads and writes the list
 * under that key as UTF-8 JSON text. load turns an absent or unreadable value into an empty list.
 * A corrupt entry therefore only hides the old sets until the next store overwrites it.
 */
#include "browser/SavedFilterStore.h"

#include "database/JsonDecodeError.h"
#include "database/JsonFields.h"
#include "database/PreferencesWriter.h"

namespace SavedFilterStore {

QString escapeKeyPart(const QString &name)
{
    QString escaped;
    escaped.reserve(name.size());
    // Each QChar is one UTF-16 unit, so surrogate pairs pass through unchanged. For example, "a_b"
    // becomes "a%5Fb".
    for (QChar c : name) {
        switch (c.unicode()) {
        // "%" is escaped too, so a name that already holds "%5F" stays distinct from an escaped
        // "_".
        case '%': escaped += QLatin1String("%25"); break;
        case '/': escaped += QLatin1String("%2F"); break;
        case '\\': escaped += QLatin1String("%5C"); break;
        case '_': escaped += QLatin1String("%5F"); break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

QString key(const std::optional<QUuid> &connectionId, const std::optional<QString> &database, const QString &table)
{
    const QString connectionPart = connectionId ? JsonFields::uuidText(*connectionId) : QStringLiteral("unknown");
    const QString databasePart = database ? escapeKeyPart(*database) : QStringLiteral("unknown");
    return QStringLiteral("saved_filters_") + connectionPart + QLatin1Char('_') + databasePart + QLatin1Char('_')
         + escapeKeyPart(table);
}

QList<SavedFilter> load(const QString &key)
{
    const QVariant value = PreferencesWriter::instance().value(key);
    if (!value.isValid())
        return {};
    try {
        return SavedFilter::decodeList(value.toByteArray());
    } catch (const JsonDecodeError &) {
        return {};
    }
}

void store(const QString &key, const QList<SavedFilter> &sets)
{
    PreferencesWriter::instance().write(key, QString::fromUtf8(SavedFilter::encodeList(sets)));
}

} // namespace SavedFilterStore
