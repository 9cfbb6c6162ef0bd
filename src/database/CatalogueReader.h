#pragma once

#include "database/DatabaseSchema.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

struct pg_result;

// Reads the schema catalogue of schema public from the results of its three
// statements (table names, columns, foreign keys), straight from libpq's
// result buffers. Runs on a connection's worker thread; the finished schema
// is taken on the interface thread once the job is over.
class CatalogueReader {
public:
    // The statements, in the order they run.
    static QStringList statements();

    // Takes in the result of statement `index` (0, 1, 2).
    void read(int index, const pg_result *result);
    // The tables in the order of the table-name statement, each with its
    // columns in ordinal order and their foreign keys.
    DatabaseSchema schema(const QString &databaseName);

private:
    void readTables(const pg_result *result);
    void readColumns(const pg_result *result);
    void readForeignKeys(const pg_result *result);

    QStringList m_tableNames;
    QHash<QString, QList<ColumnSchema>> m_columnsByTable;
};
