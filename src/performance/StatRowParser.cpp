/*
 * Maps each statistics row's cells, by position, onto its record, reading numbers through
 * StatCellReader. Every record except ActiveConnection gets a fresh random QUuid, so parsing the
 * same row twice gives different ids. When a required number does not read, the row is dropped.
 * Optional values stay absent or fall back to zero: the last cell of a query or connection row,
 * and the dates and counts of a table row.
 */
#include "performance/StatRowParser.h"

#include "performance/ServerTimestamp.h"
#include "performance/StatCellReader.h"

namespace StatRowParser {

using namespace StatCellReader;

namespace {
// A NULL cell is an absent date. Any other cell gets whatever ServerTimestamp::parse gives.
std::optional<QDateTime> date(const CellValue &cell)
{
    if (!cell)
        return std::nullopt;
    return ServerTimestamp::parse(*cell);
}
} // namespace

std::optional<QueryStat> queryStat(const RowValues &row)
{
    // Cell layout: 0 statement text, 1 calls, 2 total, 3 mean, 4 rows, 5 an optional figure.
    if (row.size() < 6)
        return std::nullopt;
    const auto calls = integer(row[1]);
    const auto total = floatingPoint(row[2]);
    const auto mean = floatingPoint(row[3]);
    const auto rows = integer(row[4]);
    if (!calls || !total || !mean || !rows)
        return std::nullopt;
    // Cell 5 is stored as an optional, so a NULL or unreadable value leaves it empty without
    // dropping the row.
    return QueryStat{QUuid::createUuid(), text(row[0]), *calls, *total, *mean, *rows, floatingPoint(row[5])};
}

std::optional<IndexStat> indexStat(const RowValues &row)
{
    if (row.size() < 5)
        return std::nullopt;
    // Cells 0, 1 and 4 are read as text, so only cells 2 and 3 can reject the row.
    const auto scans = integer(row[2]);
    const auto size = integer(row[3]);
    if (!scans || !size)
        return std::nullopt;
    return IndexStat{QUuid::createUuid(), text(row[0]), text(row[1]), *scans, *size, text(row[4])};
}

std::optional<SeqScanStat> seqScanStat(const RowValues &row)
{
    if (row.size() < 3)
        return std::nullopt;
    const auto seqScans = integer(row[1]);
    const auto indexScans = integer(row[2]);
    if (!seqScans || !indexScans)
        return std::nullopt;
    return SeqScanStat{QUuid::createUuid(), text(row[0]), *seqScans, *indexScans};
}

std::optional<TableStat> tableStat(const RowValues &row)
{
    if (row.size() < 10)
        return std::nullopt;
    // Cells 6 and 7 are the vacuum and analyze dates. The other cells after the name are counts,
    // in the order of TableStat's fields.
    TableStat stat;
    stat.id = QUuid::createUuid();
    stat.tableName = text(row[0]);
    stat.liveRows = integer(row[1]).value_or(0);
    stat.deadRows = integer(row[2]).value_or(0);
    stat.totalSizeBytes = integer(row[3]).value_or(0);
    stat.tableSizeBytes = integer(row[4]).value_or(0);
    stat.indexSizeBytes = integer(row[5]).value_or(0);
    stat.lastVacuum = date(row[6]);
    stat.lastAnalyze = date(row[7]);
    stat.seqScans = integer(row[8]).value_or(0);
    stat.indexScans = integer(row[9]).value_or(0);
    return stat;
}

std::optional<ActiveConnection> activeConnection(const RowValues &row)
{
    if (row.size() < 6)
        return std::nullopt;
    // The pid is the only required cell, and the record carries no generated id.
    const auto pid = integer(row[0]);
    if (!pid)
        return std::nullopt;
    return ActiveConnection{*pid, text(row[1]), text(row[2]), text(row[3]), text(row[4]), floatingPoint(row[5])};
}

std::optional<CacheRate> cacheRate(const RowValues &row)
{
    if (row.size() < 4)
        return std::nullopt;
    // The hit rate is read as a double and the hits and reads as integers. All three are required.
    const auto hitRate = floatingPoint(row[1]);
    const auto hits = integer(row[2]);
    const auto reads = integer(row[3]);
    if (!hitRate || !hits || !reads)
        return std::nullopt;
    return CacheRate{QUuid::createUuid(), text(row[0]), *hitRate, *hits, *reads};
}

} // namespace StatRowParser
