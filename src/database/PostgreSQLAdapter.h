#pragma once

#include "database/DatabaseAdapter.h"
#include "database/PgOutcome.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <utility>
#include <memory>

class PgSession;

// The PostgreSQL implementation of DatabaseAdapter. Create it with
// std::make_shared. libpq runs on a worker thread of its own; statements run
// one after another in the order they were issued, and every operation
// resumes on the interface thread. Dropping the last reference never waits
// on the network: the connection is closed on the worker.
//
// When a statement finds the connection lost (the server ended the session
// or restarted, the network failed), the adapter reports itself not
// connected; the next statement, or connect(), opens the connection again
// with the same settings and password before it runs. A connect() that
// fails leaves the adapter not connected, with nothing to open again by
// itself. disconnect() returns
// at once even while a statement runs: the statement is cancelled and its
// operation fails.
//
// The session's settings (SessionSettings) are given to the connection when
// it opens; a connection pooler in transaction mode may still run any
// transaction on a server connection that never got them. So every read of
// rows whose text can be sent back (a page, its filtered count) and every
// write (insert, update, delete) sets them again in a transaction of its
// own: a key printed by a page read names the same row in the write that
// sends it back, whichever server connections they ran on.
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
                                   bool ascending, QStringList keyColumns = {}) override;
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
    // Reads a page; `settings` (a statement, or empty) hold for this read
    // alone.
    QCoro::Task<PgOutcome> runPage(QString sql, QByteArray settings);
    // Reads rows under the session's settings and `settings` (a statement,
    // or empty), set for this read alone, so that the text printed is the
    // same whichever server connection a pooler runs it on.
    QCoro::Task<PgOutcome> runRead(QString sql, QByteArray settings, PgRowForm form);
    void requireConnection() const;
    // Notes whether the job left the connection up, and words a failed
    // reconnect as a lost connection.
    void noteConnection(PgOutcome &outcome);

    enum class State { notConnected, connected, lost };

    ConnectionConfig m_config;
    std::unique_ptr<PgSession> m_session;
    // Columns (table, column) whose type has no ordering of its own; they
    // are sorted by their text form. Forgotten whenever the schema is read
    // again.
    QSet<std::pair<QString, QString>> m_sortedAsText;
    // Tables with a key (by name) and whether other tables inherited from
    // them at the last read of a page, which picks the order of the next
    // read; every read tells it anew.
    QHash<QString, bool> m_inheritedFrom;
    State m_state = State::notConnected;
    qint64 m_connectionId = 0;
};
