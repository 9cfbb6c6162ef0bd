#pragma once

#include "browser/RowFilter.h"

// A filter row as the filter panel builds it.
inline RowFilter makeFilter(const QString &column, FilterOperator op, const QString &value)
{
    RowFilter filter;
    filter.columnName = column;
    filter.op = op;
    filter.value = value;
    return filter;
}
