#pragma once

#include "browser/RowFilter.h"
#include "database/ColumnSchema.h"

#include <QList>
#include <exception>

// Whether a load that ran with filters failed because of them: a value the
// column's type cannot read, an operator or function the column's type
// lacks, a malformed pattern, or a filter naming a column the table does not
// have. Anything else (a lost connection, a terminated session, a dropped
// table, a missing permission) is not the filters' fault.
namespace FilterFailure {

bool isCausedByFilters(const std::exception &error, const QList<RowFilter> &activeFilters,
                       const QList<ColumnSchema> &columns);

} // namespace FilterFailure
