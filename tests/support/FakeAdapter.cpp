/*
 * Implements the scriptable fake by routing every operation through begin. Each operation turns
 * its arguments into strings and calls begin, which logs the call, parks the coroutine in
 * m_waiters while its operation is held, and then rethrows any scripted failure. hold, release and
 * releaseOne share m_held and m_waiters with the Gate awaiter, so a call suspends only if its
 * operation is held when it reaches begin. Result fields are read after the wait, so a test may
 * change them while a call is held.
 */
#include "FakeAdapter.h"

FakeAdapter::FakeAdapter(ConnectionConfig config) : m_config(std::move(config)) {}

FakeAdapter::~FakeAdapter() = default;

QString FakeAdapter::name(Op op)
{
    switch (op) {
    case Op::connect: return QStringLiteral("connect");
    case Op::disconnect: return QStringLiteral("disconnect");
    case Op::listDatabases: return QStringLiteral("listDatabases");
    case Op::fetchSchema: return QStringLiteral("fetchSchema");
    case Op::rowCount: return QStringLiteral("rowCount");
    case Op::fetchRows: return QStringLiteral("fetchRows");
    case Op::updateRow: return QStringLiteral("updateRow");
    case Op::createTable: return QStringLiteral("createTable");
    case Op::dropTable: return QStringLiteral("dropTable");
    case Op::execute: return QStringLiteral("execute");
    case Op::insertRow: return QStringLiteral("insertRow");
    case Op::deleteRow: return QStringLiteral("deleteRow");
    }
    // Reached only for a value that matches no enumerator, which gets an empty name.
    return {};
}

QStringList FakeAdapter::operations() const
{
    QStringList names;
    // One name per logged call with duplicates kept, so two fetchRows calls appear twice.
    for (const Call &call : calls)
        names.append(name(call.op));
    return names;
}

QList<FakeAdapter::Call> FakeAdapter::callsOf(Op op) const
{
    QList<Call> result;
    for (const Call &call : calls)
        if (call.op == op)
            result.append(call);
    return result;
}

void FakeAdapter::succeed(Op op)
{
    m_failures.remove(op);
}

void FakeAdapter::hold(Op op)
{
    // Holding twice adds one entry, so a single release ends the hold.
    if (!m_held.contains(op))
        m_held.append(op);
}

void FakeAdapter::release(Op op)
{
    // The hold is removed first, so the resumed calls and any new calls they start pass the gate
    // unless something holds the operation again.
    m_held.removeAll(op);
    // Resuming may start new calls that wait again: take the list first.
    std::vector<std::coroutine_handle<>> waiters = std::move(m_waiters[op]);
    m_waiters.remove(op);
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

void FakeAdapter::releaseOne(Op op)
{
    auto it = m_waiters.find(op);
    if (it == m_waiters.end() || it->empty())
        return;
    // The handle leaves the list before it resumes, because the resumed call runs inside this
    // function and may push onto the same list; with nothing waiting this returns quietly.
    std::coroutine_handle<> waiter = it->front();
    it->erase(it->begin());
    waiter.resume();
}

int FakeAdapter::waiting(Op op) const
{
    // value gives an empty list for an operation that never waited, so the count is 0.
    return int(m_waiters.value(op).size());
}

QString FakeAdapter::cellText(const CellValue &cell)
{
    // An empty optional shows as <null>, which tells a missing clause apart from an empty string
    // in the call log.
    return cell ? *cell : QStringLiteral("<null>");
}

QString FakeAdapter::rowText(const RowValues &row)
{
    QStringList cells;
    for (const CellValue &cell : row)
        cells.append(cellText(cell));
    return cells.join(QLatin1Char('|'));
}

QCoro::Task<void> FakeAdapter::begin(Op op, QStringList arguments)
{
    // The call is logged before the gate, so a held call already appears in calls.
    calls.append({op, std::move(arguments)});
    if (m_held.contains(op))
        co_await Gate{this, op};
    // The failure is checked after the wait, so fail() scripted while a call is held still makes
    // that call throw; a null exception_ptr from value means success.
    if (auto failure = m_failures.value(op))
        std::rethrow_exception(failure);
}

QCoro::Task<void> FakeAdapter::connect(QString password)
{
    // A strong reference kept for the whole coroutine keeps the adapter alive across suspension
    // even if the caller drops its pointer; it is empty when no shared_ptr owns the adapter.
    auto self = weak_from_this().lock();
    ++connectCount;
    lastPassword = password;
    QStringList arguments{password};
    co_await begin(Op::connect, std::move(arguments));
    // This is reached only if begin did not throw, so a failed connect leaves connected unchanged
    // while connectCount and lastPassword still change.
    connected = true;
}

QCoro::Task<void> FakeAdapter::disconnect()
{
    auto self = weak_from_this().lock();
    ++disconnectCount;
    QStringList arguments{};
    co_await begin(Op::disconnect, std::move(arguments));
    connected = false;
}

QCoro::Task<QStringList> FakeAdapter::listDatabases()
{
    auto self = weak_from_this().lock();
    QStringList arguments{};
    co_await begin(Op::listDatabases, std::move(arguments));
    // A copy: returning the member itself would move it out of the fake.
    QStringList result = databases;
    co_return result;
}

QCoro::Task<DatabaseSchema> FakeAdapter::fetchSchema(QString database)
{
    auto self = weak_from_this().lock();
    QStringList arguments{database};
    co_await begin(Op::fetchSchema, std::move(arguments));
    // A copy: returning the member itself would move it out of the fake.
    DatabaseSchema result = schema;
    co_return result;
}

QCoro::Task<qint64> FakeAdapter::rowCount(QString table, std::optional<QString> whereClause)
{
    auto self = weak_from_this().lock();
    QStringList arguments{table, cellText(whereClause)};
    co_await begin(Op::rowCount, std::move(arguments));
    co_return count;
}

QCoro::Task<RowPage> FakeAdapter::fetchRows(QString table, QStringList columns, qint64 limit, qint64 offset,
                                            std::optional<QString> whereClause, std::optional<QString> orderBy,
                                            bool ascending, QStringList keyColumns)
{
    auto self = weak_from_this().lock();
    // Logged in order: table, columns joined by '|', limit, offset, where, order by, direction,
    // key columns. Limit and offset are only logged and are not passed to RowPage::fromRows.
    QStringList arguments{table, columns.join(QLatin1Char('|')), QString::number(limit), QString::number(offset),
                    cellText(whereClause), cellText(orderBy),
                    ascending ? QStringLiteral("ascending") : QStringLiteral("descending"),
                    keyColumns.join(QLatin1Char('|'))};
    co_await begin(Op::fetchRows, std::move(arguments));
    co_return RowPage::fromRows(rows, int(columns.size()));
}

QCoro::Task<void> FakeAdapter::updateRow(QString table, QList<ColumnSchema> columns, RowValues originalValues,
                                         RowValues newValues)
{
    auto self = weak_from_this().lock();
    QStringList names;
    for (const ColumnSchema &column : columns)
        names.append(column.name);
    // For example, table t, columns id and name, and rows 1|a and 1|b give the arguments t,
    // id|name, 1|a, 1|b.
    QStringList arguments{table, names.join(QLatin1Char('|')), rowText(originalValues), rowText(newValues)};
    co_await begin(Op::updateRow, std::move(arguments));
}

QCoro::Task<void> FakeAdapter::createTable(QString name, QList<NewColumnDef> columns)
{
    auto self = weak_from_this().lock();
    QStringList arguments{name};
    for (const NewColumnDef &column : columns)
        arguments.append(QStringLiteral("%1 %2%3%4")
                             .arg(column.name, column.dataType,
                                  column.isPrimaryKey ? QStringLiteral(" primary key") : QString(),
                                  column.isNullable ? QString() : QStringLiteral(" not null")));
    co_await begin(Op::createTable, arguments);
}

QCoro::Task<void> FakeAdapter::dropTable(QString name)
{
    auto self = weak_from_this().lock();
    QStringList arguments{name};
    co_await begin(Op::dropTable, std::move(arguments));
}

QCoro::Task<RowList> FakeAdapter::execute(QString sql)
{
    auto self = weak_from_this().lock();
    QStringList arguments{sql};
    co_await begin(Op::execute, std::move(arguments));
    // A copy: returning the member itself would move it out of the fake.
    RowList result = executeRows;
    co_return result;
}

QCoro::Task<void> FakeAdapter::insertRow(QString table, QList<ColumnSchema> columns, RowValues values)
{
    auto self = weak_from_this().lock();
    QStringList names;
    for (const ColumnSchema &column : columns)
        names.append(column.name);
    QStringList arguments{table, names.join(QLatin1Char('|')), rowText(values)};
    co_await begin(Op::insertRow, std::move(arguments));
}

QCoro::Task<void> FakeAdapter::deleteRow(QString table, QList<ColumnSchema> columns, RowValues values)
{
    auto self = weak_from_this().lock();
    QStringList names;
    for (const ColumnSchema &column : columns)
        names.append(column.name);
    QStringList arguments{table, names.join(QLatin1Char('|')), rowText(values)};
    co_await begin(Op::deleteRow, std::move(arguments));
}
