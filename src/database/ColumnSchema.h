#pragma once

#include "database/ForeignKeyRef.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// One column as the catalogue reports it; identified by its name.
struct ColumnSchema {
    QString name;
    QString dataType; // as the catalogue writes it: "text", "USER-DEFINED", "ARRAY", ...
    bool isPrimaryKey = false;
    bool isNullable = true;
    std::optional<QString> defaultValue;
    std::optional<ForeignKeyRef> foreignKey;

    friend bool operator==(const ColumnSchema &, const ColumnSchema &) = default;

    // A stored generated column: the server computes its value, and no
    // statement may set it. The catalogue reports its expression as the
    // default, "GENERATED ALWAYS AS (expr) STORED".
    bool isGenerated() const;

    QJsonObject toJson() const;
    static ColumnSchema fromJson(const QJsonObject &object);
};
