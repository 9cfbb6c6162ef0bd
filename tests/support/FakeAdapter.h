#pragma once

#include "database/DatabaseAdapter.h"

#include <QMap>
#include <QList>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <exception>
#include <vector>

// A scriptable DatabaseAdapter for state and view tests.
//
// - Results: set the public result fields (databases, schema, count, rows,
//   executeRows) before or while an operation runs; each operation reads
//   them when it completes.
// - Failures: fail(op, error) makes every later call of that operation throw
//   the error (after any hold), until succeed(op).
// - Suspension: hold(op) makes later calls of that operation suspend until
//   release(op) (which resumes them at once, in call order, inside the
//   release call) or releaseOne(op). Calls already waiting stay suspended
//   while the hold lasts.
// - Call log: `calls` lists every operation with its arguments in call
//   order; operations() gives the operation names only.
// - Flags: connect sets `connected`, disconnect clears it; connectCount,
//   disconnectCount and lastPassword count and record them.
//
// Every operation keeps the adapter alive while it runs, like the real one.
class FakeAdapter : public DatabaseAdapter {
public:
    enum class Op {
        connect,
        disconnect,
        listDatabases,
        fetchSchema,
        rowCount,
        fetchRows,
        updateRow,
        createTable,
        dropTable,
        execute,
        insertRow,
        deleteRow,
    };

    struct Call {
        Op op;
        QStringList arguments;
    };

    explicit FakeAdapter(ConnectionConfig config = {});
    ~FakeAdapter() override;

    static QString name(Op op);

    // Scripted results.
    QStringList databases;
    DatabaseSchema schema;
    qint64 count = 0;
    RowList rows;
    RowList executeRows;

    // Observed state.
    bool connected = false;
    int connectCount = 0;
    int disconnectCount = 0;
    QString lastPassword;
    QList<Call> calls;

    QStringList operations() const;
    // The calls of one operation, in order.
    QList<Call> callsOf(Op op) const;

    template<typename Error>
    void fail(Op op, const Error &error)
    {
        m_failures.insert(op, std::make_exception_ptr(error));
    }
    void succeed(Op op);

    void hold(Op op);
    // Ends the hold and resumes every waiting call of the operation.
    void release(Op op);
    // Resumes the oldest waiting call only; the hold stays.
    void releaseOne(Op op);
    // How many calls of the operation are waiting.
    int waiting(Op op) const;

    bool isConnected() const override { return connected; }
    ConnectionConfig config() const override { return m_config; }
    void setConfig(ConnectionConfig config) { m_config = std::move(config); }

    QCoro::Task<void> connect(QString password) override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<QStringList> listDatabases() override;
    QCoro::Task<DatabaseSchema> fetchSchema(QString database) override;
    QCoro::Task<qint64> rowCount(QString table, std::optional<QString> whereClause) override;
    // A page of `rows`, one cell per column asked for.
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

    static QString cellText(const CellValue &cell);
    static QString rowText(const RowValues &row);

private:
    struct Gate {
        FakeAdapter *adapter;
        Op op;
        bool await_ready() const noexcept { return !adapter->m_held.contains(op); }
        void await_suspend(std::coroutine_handle<> handle) { adapter->m_waiters[op].push_back(handle); }
        void await_resume() const noexcept {}
    };

    // Logs the call, waits while the operation is held, then throws the
    // scripted failure if there is one.
    QCoro::Task<void> begin(Op op, QStringList arguments);

    ConnectionConfig m_config;
    QMap<Op, std::exception_ptr> m_failures;
    QList<Op> m_held;
    QMap<Op, std::vector<std::coroutine_handle<>>> m_waiters;
};
