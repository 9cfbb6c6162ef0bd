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
#include <functional>
#include <memory>
#include <optional>

// The interface through which every view reaches a database. Adapters are
// shared by reference (std::shared_ptr); every asynchronous operation keeps
// its adapter alive until it completes and resumes on the interface thread.
// Operations throw DatabaseError or another UserFacingError.
class DatabaseAdapter : public std::enable_shared_from_this<DatabaseAdapter> {
public:
    virtual ~DatabaseAdapter() = default;

    // False once a statement found the connection lost, until a later
    // statement or connect() opened it again.
    virtual bool isConnected() const = 0;
    virtual ConnectionConfig config() const = 0;

    // Called on the interface thread when isConnected() changes by itself
    // (a statement found the connection lost, or opened it again), not for
    // the owner's own connect() and disconnect(). One handler, set by the
    // adapter's owner; none by default.
    void setConnectionChangedHandler(std::function<void()> handler) { m_connectionChanged = std::move(handler); }

    // `password` empty means no password.
    virtual QCoro::Task<void> connect(QString password) = 0;
    virtual QCoro::Task<void> disconnect() = 0;
    virtual QCoro::Task<QStringList> listDatabases() = 0;
    virtual QCoro::Task<DatabaseSchema> fetchSchema(QString database) = 0;
    // `whereClause` is WHERE text without the keyword.
    virtual QCoro::Task<qint64> rowCount(QString table, std::optional<QString> whereClause) = 0;
    // Rows are ordered by `orderBy` (when given), then by `keyColumns` (the
    // table's primary key, when it has one), so that pages neither overlap
    // nor skip rows and a changed row keeps its place.
    virtual QCoro::Task<RowPage> fetchRows(QString table, QStringList columns, qint64 limit, qint64 offset,
                                           std::optional<QString> whereClause, std::optional<QString> orderBy,
                                           bool ascending, QStringList keyColumns = {}) = 0;
    virtual QCoro::Task<void> updateRow(QString table, QList<ColumnSchema> columns, RowValues originalValues,
                                        RowValues newValues) = 0;
    virtual QCoro::Task<void> createTable(QString name, QList<NewColumnDef> columns) = 0;
    virtual QCoro::Task<void> dropTable(QString name) = 0;
    // Runs one statement and returns every row with all of its cells.
    virtual QCoro::Task<RowList> execute(QString sql) = 0;
    virtual QCoro::Task<void> insertRow(QString table, QList<ColumnSchema> columns, RowValues values) = 0;
    virtual QCoro::Task<void> deleteRow(QString table, QList<ColumnSchema> columns, RowValues values) = 0;

protected:
    void notifyConnectionChanged() const
    {
        // A copy: the handler may replace itself.
        if (const std::function<void()> handler = m_connectionChanged)
            handler();
    }

private:
    std::function<void()> m_connectionChanged;
};

using DatabaseAdapterPtr = std::shared_ptr<DatabaseAdapter>;
