/*
 * Builds two fixed, in-memory catalogues for the diagram benchmarks without a server. mixed()
 * draws column counts, foreign-key targets, column words and types from a 32-bit linear
 * congruential generator with a fixed seed, so every call returns the same 2,000 tables.
 * generated() is fully regular and chains each table to the one before.
 */
#include "Catalogues.h"

namespace Catalogues {

namespace {

QString tableName(int index)
{
    // Index 0 gives table_0001 and index 999 gives table_1000, the wideTable of the header.
    return QStringLiteral("table_%1").arg(index + 1, 4, 10, QLatin1Char('0'));
}

} // namespace

DatabaseSchema mixed()
{
    constexpr int tableCount = 2000;
    static const char *types[] = {"integer", "character varying", "text", "bigint", "boolean",
                                  "timestamp with time zone", "numeric", "jsonb", "double precision", "date"};
    static const char *words[] = {"created_at", "name", "description", "status", "amount", "customer_reference",
                                  "is_active", "updated_by_user", "total", "external_identifier_for_sync"};
    DatabaseSchema schema;
    schema.databaseName = QStringLiteral("bench");
    quint32 seed = 12345;
    // The multiply and add wrap modulo 2^32 in quint32, and the shift drops the low eight bits,
    // whose period in such a generator is short.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int t = 0; t < tableCount; ++t) {
        TableSchema table;
        table.name = tableName(t);
        // The count is drawn for every table, the wide and tall ones too, so overriding it below
        // leaves the rest of the sequence unchanged.
        int columns = 5 + int(next() % 36);
        if (table.name == wideTable)
            columns = 300;
        else if (table.name == tallTable)
            columns = 1600;
        table.columns.append({QStringLiteral("id"), QStringLiteral("integer"), true, false, std::nullopt,
                              std::nullopt});
        if (t > 0)
            table.columns.append({QStringLiteral("previous_id"), QStringLiteral("integer"), false, true,
                                  std::nullopt, ForeignKeyRef{tableName(t - 1), QStringLiteral("id")}});
        int target = int(next() % tableCount);
        // No table points at itself: a draw of its own index moves to the next, wrapping from 1999
        // to 0.
        if (target == t)
            target = (t + 1) % tableCount;
        table.columns.append({QStringLiteral("other_id"), QStringLiteral("bigint"), false, true, std::nullopt,
                              ForeignKeyRef{tableName(target), QStringLiteral("id")}});
        // Filler columns start after the id and key columns, so their numbers begin at 2 for the
        // first table and 3 for the rest, e.g. status_3.
        for (int c = int(table.columns.size()); c < columns; ++c)
            table.columns.append({QStringLiteral("%1_%2").arg(QLatin1String(words[next() % 10])).arg(c),
                                  QString::fromLatin1(types[next() % 10]), false, true, std::nullopt,
                                  std::nullopt});
        schema.tables.append(table);
    }
    return schema;
}

DatabaseSchema generated()
{
    // types[1 + j % 6] of the script, for j = 3 … 20, as information_schema names them.
    static const char *types[] = {"text", "integer", "character varying", "timestamp with time zone", "numeric",
                                  "boolean"};
    DatabaseSchema schema;
    schema.databaseName = QStringLiteral("tarnel_bench_catalogue");
    const auto name = [](int i) { return QStringLiteral("bench_%1").arg(i, 4, 10, QLatin1Char('0')); };
    for (int i = 1; i <= 2000; ++i) {
        TableSchema table;
        table.name = name(i);
        table.columns.append({QStringLiteral("id"), QStringLiteral("integer"), true, false, std::nullopt,
                              std::nullopt});
        // bench_0001 gets parent_id with no foreign key, leaving 1,999 keys.
        std::optional<ForeignKeyRef> parent;
        if (i > 1)
            parent = ForeignKeyRef{name(i - 1), QStringLiteral("id")};
        table.columns.append({QStringLiteral("parent_id"), QStringLiteral("integer"), false, true, std::nullopt,
                              parent});
        // j % 6 picks the type: j = 3 gives timestamp with time zone, and j = 6 gives text.
        for (int j = 3; j <= 20; ++j)
            table.columns.append({QStringLiteral("c%1").arg(j), QString::fromLatin1(types[j % 6]), false, true,
                                  std::nullopt, std::nullopt});
        schema.tables.append(table);
    }
    return schema;
}

} // namespace Catalogues
