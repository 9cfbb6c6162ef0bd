/*
 * Recognises stored generated columns by the exact text the catalogue statement writes into the
 * default. It also converts a column to and from JSON, writing the default and the foreign key
 * only when they are set.
 */
#include "database/ColumnSchema.h"

#include "database/JsonFields.h"

bool ColumnSchema::isGenerated() const
{
    // Both the prefix and the suffix must match. An identity default such as "GENERATED ALWAYS AS
    // IDENTITY" differs at the character after "AS ", so it is not counted as generated.
    return defaultValue && defaultValue->startsWith(QLatin1String("GENERATED ALWAYS AS ("))
           && defaultValue->endsWith(QLatin1String(") STORED"));
}

QJsonObject ColumnSchema::toJson() const
{
    QJsonObject object{{QStringLiteral("name"), name},
                       {QStringLiteral("dataType"), dataType},
                       {QStringLiteral("isPrimaryKey"), isPrimaryKey},
                       {QStringLiteral("isNullable"), isNullable}};
    if (defaultValue)
        object.insert(QStringLiteral("defaultValue"), *defaultValue);
    if (foreignKey)
        object.insert(QStringLiteral("foreignKey"), foreignKey->toJson());
    return object;
}

ColumnSchema ColumnSchema::fromJson(const QJsonObject &object)
{
    ColumnSchema column;
    column.name = JsonFields::requireString(object, QStringLiteral("name"));
    column.dataType = JsonFields::requireString(object, QStringLiteral("dataType"));
    column.isPrimaryKey = JsonFields::requireBool(object, QStringLiteral("isPrimaryKey"));
    column.isNullable = JsonFields::requireBool(object, QStringLiteral("isNullable"));
    // An absent default stays unset here, while the four fields above are all required.
    column.defaultValue = JsonFields::optionalString(object, QStringLiteral("defaultValue"));
    const QJsonValue fk = object.value(QStringLiteral("foreignKey"));
    // A missing key and an explicit null both leave the foreign key unset. Any other value goes
    // through requireObject before being decoded.
    if (!fk.isUndefined() && !fk.isNull())
        column.foreignKey = ForeignKeyRef::fromJson(JsonFields::requireObject(fk, QStringLiteral("foreignKey")));
    return column;
}
