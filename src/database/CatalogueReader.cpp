/*
 * Turns the raw libpq results of three catalogue statements into a DatabaseSchema. The caller runs
 * statements() in order and passes each result to read() with its index. Foreign keys attach only
 * to columns already stored, so statement 2 must follow statement 1. The column pass sizes its
 * hash from the table names, so it is best read after statement 0. schema() then joins each table
 * name to its column list by name. Cells are decoded straight from the result buffers, and
 * repeated type words share one decoded string.
 */
#include "database/CatalogueReader.h"

#include "database/ServerText.h"

#include <libpq-fe.h>

#include <cstring>

namespace {

const QString tableNamesSql = QStringLiteral(
    "SELECT table_name\n"
    "FROM information_schema.tables\n"
    "WHERE table_schema = 'public' AND table_type = 'BASE TABLE'\n"
    "ORDER BY table_name");

// Key flags come from pg_constraint: constraint names are unique per table
// only, so matching them by name across a schema marks the wrong columns.
// Identity and generated columns report their definition as the default.
const QString columnsSql = QStringLiteral(
    "SELECT\n"
    "    c.table_name,\n"
    "    c.column_name,\n"
    "    c.data_type,\n"
    "    c.is_nullable,\n"
    "    CASE\n"
    "        WHEN c.is_generated = 'ALWAYS'\n"
    "            THEN 'GENERATED ALWAYS AS (' || c.generation_expression || ') STORED'\n"
    "        WHEN c.is_identity = 'YES'\n"
    "            THEN 'GENERATED ' || c.identity_generation || ' AS IDENTITY'\n"
    "        ELSE c.column_default\n"
    "    END AS column_default,\n"
    "    pk.column_name IS NOT NULL AS is_primary_key\n"
    "FROM information_schema.columns c\n"
    "LEFT JOIN (\n"
    "    SELECT r.relname AS table_name, a.attname AS column_name\n"
    "    FROM pg_constraint k\n"
    "    JOIN pg_class r ON r.oid = k.conrelid\n"
    "    JOIN pg_namespace n ON n.oid = r.relnamespace\n"
    "    JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = ANY (k.conkey)\n"
    "    WHERE k.contype = 'p' AND n.nspname = 'public'\n"
    ") pk ON pk.table_name = c.table_name AND pk.column_name = c.column_name\n"
    "WHERE c.table_schema = 'public'\n"
    "ORDER BY c.table_name, c.ordinal_position");

// Each referencing column paired with the referenced column at the same
// position of its constraint; with several constraints on one column the
// last by constraint name wins. Only references between tables of public.
const QString foreignKeysSql = QStringLiteral(
    "SELECT\n"
    "    r.relname AS table_name,\n"
    "    a.attname AS column_name,\n"
    "    fr.relname AS referenced_table,\n"
    "    fa.attname AS referenced_column\n"
    "FROM pg_constraint k\n"
    "JOIN pg_class r ON r.oid = k.conrelid\n"
    "JOIN pg_namespace n ON n.oid = r.relnamespace\n"
    "JOIN pg_class fr ON fr.oid = k.confrelid\n"
    "JOIN pg_namespace fn ON fn.oid = fr.relnamespace\n"
    "CROSS JOIN LATERAL unnest(k.conkey, k.confkey) AS u(attnum, fattnum)\n"
    "JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = u.attnum\n"
    "JOIN pg_attribute fa ON fa.attrelid = k.confrelid AND fa.attnum = u.fattnum\n"
    "WHERE k.contype = 'f' AND n.nspname = 'public' AND fn.nspname = 'public'\n"
    "ORDER BY r.relname, k.conname");

// Decodes one cell by pointer and byte length, with no intermediate copy made here.
QString text(const PGresult *result, int row, int column)
{
    return ServerText::decode(PQgetvalue(result, row, column), PQgetlength(result, row, column));
}

// Compares a cell's raw bytes to an ASCII literal, such as the catalogue's "YES" or a boolean's
// "t", without decoding it.
bool equals(const PGresult *result, int row, int column, const char *expected)
{
    return qstrcmp(PQgetvalue(result, row, column), expected) == 0;
}

} // namespace

QStringList CatalogueReader::statements()
{
    return {tableNamesSql, columnsSql, foreignKeysSql};
}

void CatalogueReader::read(int index, const pg_result *result)
{
    switch (index) {
    case 0: readTables(result); break;
    case 1: readColumns(result); break;
    case 2: readForeignKeys(result); break;
    // An index outside 0..2 is ignored.
    default: break;
    }
}

void CatalogueReader::readTables(const pg_result *result)
{
    const int rows = PQntuples(result);
    m_tableNames.reserve(rows);
    for (int r = 0; r < rows; ++r)
        m_tableNames.append(text(result, r, 0));
}

void CatalogueReader::readColumns(const pg_result *result)
{
    // Rows arrive grouped by table; the type words repeat, so they share
    // one string each.
    QHash<QByteArray, QString> typeWords;
    QByteArray table;
    QList<ColumnSchema> columns;
    // Stores the columns gathered so far under the decoded table name and starts an empty list. It
    // stores nothing when the list is empty. It runs at each change of table name and once more
    // after the loop, for the last table.
    auto finishTable = [&] {
        if (!columns.isEmpty())
            m_columnsByTable.insert(ServerText::decode(table), std::move(columns));
        columns = {};
    };
    const int rows = PQntuples(result);
    // One entry per table is expected, so the hash is sized from the names read by statement 0. If
    // that statement has not been read, the reserve is zero and the hash simply grows.
    m_columnsByTable.reserve(m_tableNames.size());
    for (int r = 0; r < rows; ++r) {
        const char *tableName = PQgetvalue(result, r, 0);
        // A new group starts whenever the name differs from the previous row's. This relies on the
        // ORDER BY c.table_name that keeps each table's rows together.
        if (table != tableName) {
            finishTable();
            table = tableName;
            // The table's rows in one allocation: the list would otherwise
            // grow many times for wide tables.
            int end = r + 1;
            // Example: rows 0 to 2 belong to table a and row 3 to table b. At r = 0 the scan stops
            // with end = 3, so 3 columns are reserved.
            while (end < rows && std::strcmp(PQgetvalue(result, end, 0), tableName) == 0)
                ++end;
            columns.reserve(end - r);
        }
        ColumnSchema column;
        column.name = text(result, r, 1);
        const QByteArray typeWord(PQgetvalue(result, r, 2), PQgetlength(result, r, 2));
        // Type words are cached by their raw bytes, so each distinct type such as "integer" is
        // decoded once and later columns share that QString.
        auto type = typeWords.find(typeWord);
        if (type == typeWords.end())
            type = typeWords.insert(typeWord, ServerText::decode(typeWord));
        column.dataType = *type;
        // information_schema writes nullability as "YES" or "NO"; any other text reads as not
        // nullable.
        column.isNullable = equals(result, r, 3, "YES");
        // A null default stays unset instead of becoming an empty string.
        if (!PQgetisnull(result, r, 4))
            column.defaultValue = text(result, r, 4);
        // The boolean arrives in text form, "t" or "f".
        column.isPrimaryKey = equals(result, r, 5, "t");
        columns.append(std::move(column));
    }
    finishTable();
}

void CatalogueReader::readForeignKeys(const pg_result *result)
{
    const int rows = PQntuples(result);
    for (int r = 0; r < rows; ++r) {
        const auto table = m_columnsByTable.find(text(result, r, 0));
        // Rows for a table with no stored columns are skipped.
        if (table == m_columnsByTable.end())
            continue;
        const QString columnName = text(result, r, 1);
        // This is a linear search by name that stops at the first match. A later row for the same
        // column overwrites the reference, so with rows ordered by constraint name the last one
        // wins.
        for (ColumnSchema &column : *table) {
            if (column.name == columnName) {
                column.foreignKey = ForeignKeyRef{text(result, r, 2), text(result, r, 3)};
                break;
            }
        }
    }
}

DatabaseSchema CatalogueReader::schema(const QString &databaseName)
{
    DatabaseSchema schema;
    schema.databaseName = databaseName;
    schema.tables.reserve(m_tableNames.size());
    for (const QString &name : std::as_const(m_tableNames))
        schema.tables.append(TableSchema{name, m_columnsByTable.value(name)});
    return schema;
}
