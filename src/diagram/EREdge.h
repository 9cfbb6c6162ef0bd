#pragma once

#include <QString>

// One foreign-key column: from the table holding it to the referenced column.
struct EREdge {
    QString fromTable;
    QString fromColumn;
    QString toTable;
    QString toColumn;

    // "orders.customer_id→customers.id"
    QString id() const;

    friend bool operator==(const EREdge &, const EREdge &) = default;
};
