/*
 * A base table as its name and its columns in order, compared member by member and stored as JSON.
 */
#pragma once

#include "database/ColumnSchema.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// One base table; identified by its name.
struct TableSchema {
    QString name;
    QList<ColumnSchema> columns;

    friend bool operator==(const TableSchema &, const TableSchema &) = default;

    QJsonObject toJson() const;
    static TableSchema fromJson(const QJsonObject &object);
};
