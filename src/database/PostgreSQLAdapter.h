#pragma once

#include "database/DatabaseAdapter.h"
#include "database/PgOutcome.h"

#include <QString>
#include <memory>

class PgSession;

// The PostgreSQL implementation of DatabaseAdapter. Create it with
// std::make_shared. libpq runs on a worker thread of its own; statements run
// one after another in the order they were issued, and every operation
// resumes on the interface thread. Dropping the last reference never waits
// on the network: the connection is closed on the worker.
class PostgreSQLAdapter : public DatabaseAdapter {
public:
    explicit PostgreSQLAdapter(ConnectionConfig config);
    ~PostgreSQLAdapter() override;

    PostgreSQLAdapter(const PostgreSQLAdapter &) = delete;
    PostgreSQLAdapter &operator=(const PostgreSQLAdapter &) = delete;

    bool isConnected() const override;
    ConnectionConfig config() const override;
    // The id given to this adapter's latest connect attempt. Ids count the
    // attempts of the whole process that passed validation, from 1; a
    // failed attempt uses up its id. 0 before any attempt.
    qint64 connectionId() const;
    // The three catalogue statements fetchSchema runs, in order: table
    // names, columns, foreign keys.
    static QStringList catalogueStatements();

    QCoro::Task<void> connect(QString password) override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<QStringList> listDatabases() override;
    QCoro::Task<DatabaseSchema> fetchSchema(QString database) override;
    QCoro::Task<qint64> rowCount(QString table, std::optional<QString> whereClause) override;
    QCoro::Task<RowPage> fetchRows(QString table, QStringList columns, qint64 limit, qint64 offset,
                                   std::optional<QString> whereClause, std::optional<QString> orderBy,
                                   bool ascending) override;
    QCoro::Task<void> updateRow(QString table, QList<ColumnSchema> columns, RowValues originalValues,
                                RowValues newValues) override;
    QCoro::Task<void> createTable(QString name, QList<NewColumnDef> columns) override;
    QCoro::Task<void> dropTable(QString name) override;
    QCoro::Task<RowList> execute(QString sql) override;
    QCoro::Task<void> insertRow(QString table, QList<ColumnSchema> columns, RowValues values) override;
    QCoro::Task<void> deleteRow(QString table, QList<ColumnSchema> columns, RowValues values) override;

private:
    // Sends one statement (refusing text with a NUL character, which libpq
    // would cut short) and returns its outcome with the rows in `form`.
    QCoro::Task<PgOutcome> run(QString sql, PgRowForm form = PgRowForm::values);
    // The same, throwing the failure as a PostgresError.
    QCoro::Task<PgOutcome> runOrThrow(QString sql, PgRowForm form = PgRowForm::values);
    void requireConnection() const;

    ConnectionConfig m_config;
    std::unique_ptr<PgSession> m_session;
    bool m_connected = false;
    qint64 m_connectionId = 0;
};
