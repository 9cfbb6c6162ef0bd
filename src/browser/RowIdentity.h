#pragma once

#include "database/RowPage.h"
#include "database/RowValues.h"
#include "database/TableSchema.h"

#include <QString>

// What identifies one row of a table across loads: its primary-key values,
// or every value in a table without a key, each written as a length-prefixed
// piece so that no two rows read alike. A row is found again on a newly
// loaded page by this text, never by its position.
//
// It only reads rows; it keeps nothing and loads nothing.
namespace RowIdentity {

QString of(const TableSchema &table, const RowPage &page, qsizetype row);
QString of(const TableSchema &table, const RowValues &values);
// The row's position on `page`, or -1 when it is not there.
int positionOf(const TableSchema &table, const RowPage &page, const QString &identity);

} // namespace RowIdentity
