/*
 * Writes a foreign-key target as an object with "referencedTable" and "referencedColumn" strings,
 * and reads it back. Reading throws JsonDecodeError when either key is missing, null or not a
 * string.
 */
#include "database/ForeignKeyRef.h"

#include "database/JsonFields.h"

QJsonObject ForeignKeyRef::toJson() const
{
    return QJsonObject{{QStringLiteral("referencedTable"), referencedTable},
                       {QStringLiteral("referencedColumn"), referencedColumn}};
}

ForeignKeyRef ForeignKeyRef::fromJson(const QJsonObject &object)
{
    return ForeignKeyRef{JsonFields::requireString(object, QStringLiteral("referencedTable")),
                         JsonFields::requireString(object, QStringLiteral("referencedColumn"))};
}
