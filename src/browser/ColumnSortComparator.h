#pragma once

#include <QtGlobal>

// The sort of the row grid: a column of the table and a direction. It never
// orders rows itself; the server returns them in this order.
struct ColumnSortComparator {
    enum class Order { forward, reverse };

    int columnIndex = 0;
    Order order = Order::forward;

    friend bool operator==(const ColumnSortComparator &, const ColumnSortComparator &) = default;
};
