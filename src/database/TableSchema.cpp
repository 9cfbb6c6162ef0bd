/*
 * Converts a table's schema to and from a JSON object holding a name string and a columns array.
 * Each column goes through ColumnSchema's own conversion, and fromJson reads the fields with the
 * JsonFields require helpers, keeping the columns in array order.
 */
#include "database/TableSchema.h"

#include "database/JsonFields.h"

#include <QJsonArray>

QJsonObject TableSchema::toJson() const
{
    QJsonArray array;
    for (const ColumnSchema &column : columns)
        array.append(column.toJson());
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("columns"), array}};
}

TableSchema TableSchema::fromJson(const QJsonObject &object)
{
    TableSchema table;
    table.name = JsonFields::requireString(object, QStringLiteral("name"));
    const QJsonArray array = JsonFields::requireArray(object, QStringLiteral("columns"));
    for (const QJsonValue &value : array)
        table.columns.append(ColumnSchema::fromJson(JsonFields::requireObject(value, QStringLiteral("column"))));
    return table;
}
