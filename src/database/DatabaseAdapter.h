#pragma once

#include "database/ConnectionConfig.h"
#include "database/DatabaseSchema.h"
#include "database/NewColumnDef.h"
#include "database/RowPage.h"
#include "database/RowValues.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The interface through which every view reaches a database. Adapters are
// shared by reference (std::shared_ptr); every asynchronous operation keeps
// its adapter alive until it completes and resumes on the interface thread.
// Operations throw DatabaseError or another UserFacingError.
class DatabaseAdapter : public std::enable_shared_from_this<DatabaseAdapter> {
public:
    virtual ~DatabaseAdapter() = default;

    virtual bool isConnected() const = 0;
    virtual ConnectionConfig config() const = 0;

    // `password` empty means no password.
    virtual QCoro::Task<void> connect(QString password) = 0;
    virtual QCoro::Task<void> disconnect() = 0;
    virtual QCoro::Task<QStringList> listDatabases() = 0;
    virtual QCoro::Task<DatabaseSchema> fetchSchema(QString database) = 0;
    // `whereClause` is WHERE text without the keyword.
    virtual QCoro::Task<qint64> rowCount(QString table, std::optional<QString> whereClause) = 0;
    // One cell per column asked for, in that order.
    virtual QCoro::Task<RowPage> fetchRows(QString table, QStringList columns, qint64 limit, qint64 offset,
                                           std::optional<QString> whereClause, std::optional<QString> orderBy,
                                           bool ascending) = 0;
    virtual QCoro::Task<void> updateRow(QString table, QList<ColumnSchema> columns, RowValues originalValues,
                                        RowValues newValues) = 0;
    virtual QCoro::Task<void> createTable(QString name, QList<NewColumnDef> columns) = 0;
    virtual QCoro::Task<void> dropTable(QString name) = 0;
    // Runs one statement and returns every row with all of its cells.
    virtual QCoro::Task<RowList> execute(QString sql) = 0;
    virtual QCoro::Task<void> insertRow(QString table, QList<ColumnSchema> columns, RowValues values) = 0;
    virtual QCoro::Task<void> deleteRow(QString table, QList<ColumnSchema> columns, RowValues values) = 0;
};

using DatabaseAdapterPtr = std::shared_ptr<DatabaseAdapter>;
