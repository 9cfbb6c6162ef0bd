/*
 * Names the table and column that a foreign-key column points at; it compares field by field and
 * converts to JSON.
 */
#pragma once

#include <QJsonObject>
#include <QString>

// The target of a foreign-key column.
struct ForeignKeyRef {
    QString referencedTable;
    QString referencedColumn;

    friend bool operator==(const ForeignKeyRef &, const ForeignKeyRef &) = default;

    QJsonObject toJson() const;
    static ForeignKeyRef fromJson(const QJsonObject &object);
};
