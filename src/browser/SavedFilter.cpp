/*
 * Converts saved filter sets to and from JSON. toJson and fromJson map one set to an object with
 * id, name, connector and filters. encodeList and decodeList wrap a list of such objects in one
 * compact JSON array. decodeList only appends sets that were read whole, so a throw from any set
 * leaves the caller with no list at all.
 */
#include "browser/SavedFilter.h"

#include "database/JsonDecodeError.h"
#include "database/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

QJsonObject SavedFilter::toJson() const
{
    QJsonArray filterArray;
    for (const RowFilter &filter : filters)
        filterArray.append(filter.toJson());
    // The connector is stored as its raw text, the same form that fromJson reads back through
    // FilterConnectors::fromRawValue.
    return QJsonObject{
        {QStringLiteral("id"), JsonFields::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("connector"), FilterConnectors::rawValue(connector)},
        {QStringLiteral("filters"), filterArray},
    };
}

SavedFilter SavedFilter::fromJson(const QJsonObject &object)
{
    // Starts from a default set, whose fresh random id is then replaced by the stored one.
    SavedFilter set;
    set.id = JsonFields::requireUuid(object, QStringLiteral("id"));
    set.name = JsonFields::requireString(object, QStringLiteral("name"));
    const QString connectorText = JsonFields::requireString(object, QStringLiteral("connector"));
    const auto connector = FilterConnectors::fromRawValue(connectorText);
    // An unrecognised connector text is an error rather than a fall back to the default connector.
    if (!connector)
        throw JsonDecodeError(QStringLiteral("unknown filter connector \"%1\"").arg(connectorText));
    set.connector = *connector;
    const QJsonArray filterArray = JsonFields::requireArray(object, QStringLiteral("filters"));
    for (const QJsonValue &value : filterArray)
        set.filters.append(RowFilter::fromJson(JsonFields::requireObject(value, QStringLiteral("filter"))));
    return set;
}

QByteArray SavedFilter::encodeList(const QList<SavedFilter> &sets)
{
    QJsonArray array;
    for (const SavedFilter &set : sets)
        array.append(set.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<SavedFilter> SavedFilter::decodeList(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // The parser's own message is what reaches the caller, for example for truncated text.
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodeError(error.errorString());
    if (!document.isArray())
        throw JsonDecodeError(QStringLiteral("saved filter sets are not an array"));
    QList<SavedFilter> sets;
    for (const QJsonValue &value : document.array())
        sets.append(fromJson(JsonFields::requireObject(value, QStringLiteral("saved filter set"))));
    return sets;
}
