/*
 * Converts a database schema to and from a JSON object with the keys "databaseName" and "tables",
 * and hands each table to TableSchema's own conversion.
 */
#include "database/DatabaseSchema.h"

#include "database/JsonFields.h"

#include <QJsonArray>

QJsonObject DatabaseSchema::toJson() const
{
    QJsonArray array;
    for (const TableSchema &table : tables)
        array.append(table.toJson());
    return QJsonObject{{QStringLiteral("databaseName"), databaseName}, {QStringLiteral("tables"), array}};
}

// The readers throw JsonDecodeError on a missing key, a wrong type or a table entry that is not an
// object; tables keep their array order.
DatabaseSchema DatabaseSchema::fromJson(const QJsonObject &object)
{
    DatabaseSchema schema;
    schema.databaseName = JsonFields::requireString(object, QStringLiteral("databaseName"));
    const QJsonArray array = JsonFields::requireArray(object, QStringLiteral("tables"));
    for (const QJsonValue &value : array)
        schema.tables.append(TableSchema::fromJson(JsonFields::requireObject(value, QStringLiteral("table"))));
    return schema;
}
