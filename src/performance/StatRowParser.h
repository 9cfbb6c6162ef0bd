#pragma once

#include "database/RowValues.h"
#include "performance/ActiveConnection.h"
#include "performance/CacheRate.h"
#include "performance/IndexStat.h"
#include "performance/QueryStat.h"
#include "performance/SeqScanStat.h"
#include "performance/TableStat.h"

#include <optional>

// Turns one result row of a statistics statement into its record, or
// nothing when the row cannot be used (too few cells, a required number
// that does not read). Cells beyond the statement's columns are ignored.
namespace StatRowParser {

std::optional<QueryStat> queryStat(const RowValues &row);
std::optional<IndexStat> indexStat(const RowValues &row);
std::optional<SeqScanStat> seqScanStat(const RowValues &row);
// Never skips a row with all ten cells: unreadable counts are 0 and
// unreadable dates absent.
std::optional<TableStat> tableStat(const RowValues &row);
std::optional<ActiveConnection> activeConnection(const RowValues &row);
std::optional<CacheRate> cacheRate(const RowValues &row);

// Every usable row of `rows`, in order.
template <typename Record>
QList<Record> all(const RowList &rows, std::optional<Record> (*parse)(const RowValues &))
{
    QList<Record> records;
    records.reserve(rows.size());
    for (const RowValues &row : rows) {
        if (std::optional<Record> record = parse(row))
            records.append(std::move(*record));
    }
    return records;
}

} // namespace StatRowParser
