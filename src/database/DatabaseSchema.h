#pragma once

#include "database/TableSchema.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The schema of one database: its base tables in the order the adapter
// delivers them (by name).
struct DatabaseSchema {
    QString databaseName;
    QList<TableSchema> tables;

    friend bool operator==(const DatabaseSchema &, const DatabaseSchema &) = default;

    QJsonObject toJson() const;
    static DatabaseSchema fromJson(const QJsonObject &object);
};
