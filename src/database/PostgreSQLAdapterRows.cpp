// Row and table statements of PostgreSQLAdapter.
#include "database/PostgreSQLAdapter.h"

#include "database/BlankText.h"
#include "database/BoundValues.h"
#include "database/DatabaseError.h"
#include "database/PgOutcomeAwait.h"
#include "database/PgSession.h"
#include "database/PostgresError.h"
#include "database/ServerErrorText.h"
#include "database/SqlText.h"
#include "database/TypeName.h"

#include <QCoroFuture>

namespace {

// Every table this adapter lists lives in schema public; statements name it
// so that a search_path with other schemas cannot redirect them.
QString qualifiedTable(const QString &table)
{
    return SqlText::quoteIdentifier(QStringLiteral("public")) + QLatin1Char('.') + SqlText::quoteIdentifier(table);
}

// Values are bound without a type: the server takes the column's own type,
// with its length (a CAST to the catalogue's type word would turn char(n)
// into char(1)).
QString valueOf(const CellValue &value, BoundValues &bound)
{
    return value ? bound.add(*value) : QStringLiteral("NULL");
}

QList<int> keyPositions(const QList<ColumnSchema> &columns)
{
    QList<int> keys;
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].isPrimaryKey)
            keys.append(i);
    }
    return keys;
}

QString keyConditions(const QList<ColumnSchema> &columns, const QList<int> &keys, const RowValues &values,
                      BoundValues &bound)
{
    QStringList conditions;
    for (int i : keys) {
        const QString name = SqlText::quoteIdentifier(columns[i].name);
        const CellValue value = values.value(i);
        conditions.append(value ? name + QStringLiteral(" = ") + bound.add(*value) : name + QStringLiteral(" IS NULL"));
    }
    return conditions.join(QStringLiteral(" AND "));
}

DatabaseError rowNotFound()
{
    return DatabaseError::queryFailed(
        QStringLiteral("The row was not found. It may have been changed or deleted since it was loaded."));
}

DatabaseError severalRowsMatch(qint64 count)
{
    return DatabaseError::queryFailed(
        QStringLiteral("The primary key values match %1 rows, so nothing was changed.").arg(count));
}

// Qualified: a bare name in ORDER BY would pick the text-cast output column
// and sort numbers and dates as text.
QString qualifiedColumn(const QString &table, const QString &column)
{
    return qualifiedTable(table) + QLatin1Char('.') + SqlText::quoteIdentifier(column);
}

// The server's answer to sorting by a type without an ordering (json, xml,
// point): "could not identify an ordering operator".
bool lacksOrdering(const PgFailure &failure)
{
    return failure.sqlstate == QLatin1String("42883");
}

// Whether other tables inherit from the table (partitions aside), whose
// rows a read of it returns too: one value for the whole statement, in its
// snapshot. Partitioned tables are left out (NULL): their key holds the
// partition key and tells the rows of all their partitions apart.
QString inheritanceColumn(const QString &table)
{
    return QStringLiteral("(SELECT c.relhassubclass"
                          " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                          " WHERE c.relname = ")
           + SqlText::quoteLiteral(table) + QStringLiteral(" AND c.relkind = 'r' AND n.nspname = 'public')");
}

// One page. The rows are cut from a total order, so that LIMIT and OFFSET
// cut the same sequence every time and pages neither overlap nor skip:
// - a sort of a table with a key ends with the key columns; where other
//   tables inherit from it (`withChildren`), its key does not tell their
//   rows apart, and the table (tableoid) and the row's address (ctid) end it;
//   each row of a table with a key carries in a last column whether other
//   tables inherit from it now (inheritanceColumn), so that the read itself
//   tells whether `withChildren` was right;
// - a sort of a table without a key ends with tableoid and ctid (ctid is
//   unique within one table, tableoid tells apart the tables of an
//   inheritance tree or the partitions of a partitioned table);
// - an unsorted table without a key is read in the order its rows lie in,
//   with no sort, by a scan that keyless page reads run with the settings of
//   keylessUnsortedSettings.
// The rows are cut first and cast to text afterwards, so that only the
// rows of the page are converted and a sort carries the columns as they
// are stored.
QString pageStatement(const QString &table, const QStringList &columns, qint64 limit, qint64 offset,
                      const std::optional<QString> &whereClause, const std::optional<QString> &orderBy, bool ascending,
                      const QStringList &keyColumns, bool sortByText, bool withChildren)
{
    QStringList inner;
    QStringList outer;
    inner.reserve(columns.size());
    outer.reserve(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString alias = SqlText::quoteIdentifier(QString::number(i));
        inner.append(qualifiedColumn(table, columns[i]) + QStringLiteral(" AS ") + alias);
        outer.append(QStringLiteral("CAST(page.") + alias + QStringLiteral(" AS TEXT)"));
    }
    if (!keyColumns.isEmpty())
        outer.append(inheritanceColumn(table));
    QString sql = QStringLiteral("SELECT ") + inner.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                  + qualifiedTable(table);
    if (whereClause)
        sql += QStringLiteral(" WHERE ") + *whereClause;
    const QString direction = ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    QStringList order;
    if (orderBy) {
        const QString column = qualifiedColumn(table, *orderBy);
        order.append((sortByText ? QStringLiteral("CAST(") + column + QStringLiteral(" AS TEXT)") : column) + direction
                     + QStringLiteral(" NULLS LAST"));
    }
    for (const QString &key : keyColumns) {
        if (key != orderBy)
            order.append(qualifiedColumn(table, key) + direction);
    }
    if ((keyColumns.isEmpty() && orderBy) || (!keyColumns.isEmpty() && withChildren)) {
        order.append(qualifiedTable(table) + QStringLiteral(".tableoid") + direction);
        order.append(qualifiedTable(table) + QStringLiteral(".ctid") + direction);
    }
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    sql += QStringLiteral(" LIMIT ") + QString::number(limit) + QStringLiteral(" OFFSET ") + QString::number(offset);
    return QStringLiteral("SELECT ") + outer.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + sql
           + QStringLiteral(") AS page");
}

// Settings for reading a table without a key and without a sort, for that
// read alone. Each scan of the table then walks its rows from the first
// block to the last, in the same order every time, without sorting them:
// no scan starts where another session's scan of the table is now
// (synchronize_seqscans), none is split among parallel workers, and no index
// scan returns them in the index's order (a bitmap scan keeps the heap's
// order). An inheritance tree or a partitioned table is read one table after
// the other, in the same order each time. No JIT compilation either: it
// would cost more than a page read takes.
QByteArray keylessUnsortedSettings()
{
    return QByteArrayLiteral("SELECT set_config('synchronize_seqscans', 'off', true),"
                             " set_config('max_parallel_workers_per_gather', '0', true),"
                             " set_config('enable_indexscan', 'off', true),"
                             " set_config('enable_indexonlyscan', 'off', true),"
                             " set_config('jit', 'off', true)");
}

// For a sorted read of a table without a key: the sort reads the whole
// table, and JIT compilation would add to it more than it saves.
QByteArray keylessSortedSettings()
{
    return QByteArrayLiteral("SELECT set_config('jit', 'off', true)");
}

// The statements below are built on the connection's worker thread: the
// values they carry may be many megabytes.

// Empty when no column changed: only what changed is written.
PgStatement updateStatement(const QString &table, const QList<ColumnSchema> &columns, const RowValues &originalValues,
                            const RowValues &newValues)
{
    BoundValues bound;
    QStringList setItems;
    for (int i = 0; i < columns.size() && i < newValues.size(); ++i) {
        if (newValues[i] == originalValues.value(i))
            continue;
        // Refused rather than skipped: no change is reported saved that was not.
        if (columns[i].isPrimaryKey)
            throw DatabaseError::queryFailed(
                QStringLiteral("'%1' is a primary-key column and cannot be changed.").arg(columns[i].name));
        if (columns[i].isGenerated())
            throw DatabaseError::queryFailed(
                QStringLiteral("'%1' is a generated column and cannot be changed.").arg(columns[i].name));
        setItems.append(SqlText::quoteIdentifier(columns[i].name) + QStringLiteral(" = ") + valueOf(newValues[i], bound));
    }
    if (setItems.isEmpty())
        return {};
    const QString conditions = keyConditions(columns, keyPositions(columns), originalValues, bound);
    return {(QStringLiteral("UPDATE ") + qualifiedTable(table) + QStringLiteral("\nSET ")
             + setItems.join(QStringLiteral(", ")) + QStringLiteral("\nWHERE ") + conditions)
                .toUtf8(),
            bound.values()};
}

PgStatement insertStatement(const QString &table, const QList<ColumnSchema> &columns, const RowValues &values)
{
    BoundValues bound;
    QStringList names;
    QStringList parts;
    for (int i = 0; i < columns.size() && i < values.size(); ++i) {
        const ColumnSchema &column = columns[i];
        if (column.isGenerated())
            continue;
        const bool blank = !values[i] || BlankText::isBlank(*values[i]);
        if (blank && column.defaultValue)
            continue;
        if (blank && !column.isNullable)
            throw DatabaseError::queryFailed(
                QStringLiteral("'%1' is required and has no default value.").arg(column.name));
        names.append(SqlText::quoteIdentifier(column.name));
        parts.append(blank ? QStringLiteral("NULL") : bound.add(BlankText::trimmed(*values[i])));
    }
    if (names.isEmpty())
        throw DatabaseError::queryFailed(QStringLiteral("No values provided — all columns have defaults."));
    return {(QStringLiteral("INSERT INTO ") + qualifiedTable(table) + QStringLiteral(" (")
             + names.join(QStringLiteral(", ")) + QStringLiteral(")\nVALUES (") + parts.join(QStringLiteral(", "))
             + QLatin1Char(')'))
                .toUtf8(),
            bound.values()};
}

} // namespace

QCoro::Task<qint64> PostgreSQLAdapter::rowCount(QString table, std::optional<QString> whereClause)
{
    auto self = shared_from_this();
    requireConnection();
    if (whereClause) {
        // The filter compares the text the page shows (CAST(... AS TEXT)):
        // it is counted under the settings the page is read with.
        const PgOutcome outcome = co_await runRead(QStringLiteral("SELECT COUNT(*)::bigint FROM ") + qualifiedTable(table)
                                                       + QStringLiteral(" WHERE ") + *whereClause,
                                                   {}, PgRowForm::values);
        if (!outcome.ok())
            throw PostgresError(*outcome.failure);
        if (outcome.rows.isEmpty())
            co_return 0;
        co_return outcome.rows.first().value(0).value_or(QString()).toLongLong();
    }
    // The planner's estimate: no scan of the table.
    const PgOutcome outcome = co_await runOrThrow(
        QStringLiteral("SELECT c.reltuples::bigint\n"
                       "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace\n"
                       "WHERE c.relname = ")
        + SqlText::quoteLiteral(table) + QStringLiteral(" AND c.relkind = 'r' AND n.nspname = 'public'"));
    if (outcome.rows.isEmpty())
        co_return -1;
    co_return outcome.rows.first().value(0).value_or(QString()).toLongLong();
}

QCoro::Task<RowPage> PostgreSQLAdapter::fetchRows(QString table, QStringList columns, qint64 limit, qint64 offset,
                                                  std::optional<QString> whereClause, std::optional<QString> orderBy,
                                                  bool ascending, QStringList keyColumns)
{
    auto self = shared_from_this();
    requireConnection();
    if (columns.isEmpty())
        co_return RowPage{};
    // What the last read of the table said; this read says it again.
    const bool withChildren = !keyColumns.isEmpty() && m_inheritedFrom.value(table, false);
    const auto sortColumn = std::make_pair(table, orderBy.value_or(QString()));
    const bool sortByText = orderBy && m_sortedAsText.contains(sortColumn);
    QByteArray settings;
    if (keyColumns.isEmpty())
        settings = orderBy ? keylessSortedSettings() : keylessUnsortedSettings();
    PgOutcome outcome = co_await runPage(
        pageStatement(table, columns, limit, offset, whereClause, orderBy, ascending, keyColumns, sortByText, withChildren),
        settings);
    if (!outcome.ok() && orderBy && !sortByText && lacksOrdering(*outcome.failure)) {
        // The failure may come from the filter as well: ask about the sort
        // column alone before sorting it by its text form.
        const PgOutcome probe = co_await run(QStringLiteral("SELECT FROM ") + qualifiedTable(table) + QStringLiteral(" ORDER BY ")
                                             + qualifiedColumn(table, *orderBy) + QStringLiteral(" LIMIT 0"));
        if (!probe.ok() && lacksOrdering(*probe.failure)) {
            m_sortedAsText.insert(sortColumn);
            outcome = co_await runPage(pageStatement(table, columns, limit, offset, whereClause, orderBy, ascending,
                                                     keyColumns, true, withChildren),
                                       settings);
        }
    }
    if (!outcome.ok())
        throw PostgresError(*outcome.failure);
    if (!keyColumns.isEmpty() && outcome.page.columnCount() == columns.size() + 1) {
        // An empty page is the same in any order, and tells nothing.
        const bool inherited = !outcome.page.isEmpty()
                               && outcome.page.bytes(0, outcome.page.columnCount() - 1) == QByteArrayView("t");
        outcome.page.dropLastColumn();
        if (!outcome.page.isEmpty())
            m_inheritedFrom.insert(table, inherited);
        // Another session made a table inherit from this one since the
        // last read: its rows may share keys with the table's, and the
        // page is read again in an order that tells them apart.
        if (inherited && !withChildren)
            co_return co_await fetchRows(std::move(table), std::move(columns), limit, offset, std::move(whereClause),
                                         std::move(orderBy), ascending, std::move(keyColumns));
    }
    // Every row has one cell per selected column, in the order asked for;
    // the cells stay in the server's bytes until they are shown.
    co_return std::move(outcome.page);
}

QCoro::Task<PgOutcome> PostgreSQLAdapter::runPage(QString sql, QByteArray settings)
{
    return runRead(std::move(sql), std::move(settings), PgRowForm::page);
}

QCoro::Task<PgOutcome> PostgreSQLAdapter::runRead(QString sql, QByteArray settings, PgRowForm form)
{
    auto self = shared_from_this();
    SqlText::requireSendable(sql);
    PgOutcome outcome =
        co_await PgOutcomeAwait::settled(m_session->runWithLocalSettings(std::move(settings), sql.toUtf8(), form));
    noteConnection(outcome);
    co_return outcome;
}

QCoro::Task<void> PostgreSQLAdapter::updateRow(QString table, QList<ColumnSchema> columns, RowValues originalValues,
                                               RowValues newValues)
{
    auto self = shared_from_this();
    requireConnection();
    if (keyPositions(columns).isEmpty())
        throw DatabaseError::queryFailed(QStringLiteral("Cannot update a row without a primary key."));
    QFuture<PgOutcome> changing = m_session->runSingleRowChangeBuilt(
        [table, columns, originalValues, newValues] { return updateStatement(table, columns, originalValues, newValues); });
    PgOutcome outcome = co_await PgOutcomeAwait::settled(changing);
    noteConnection(outcome);
    if (outcome.refusal)
        std::rethrow_exception(outcome.refusal);
    if (!outcome.sent)
        co_return;
    if (!outcome.ok())
        throw PostgresError(*outcome.failure);
    if (outcome.affectedRows == 0)
        throw rowNotFound();
    if (outcome.affectedRows > 1)
        throw severalRowsMatch(outcome.affectedRows);
}

QCoro::Task<void> PostgreSQLAdapter::createTable(QString name, QList<NewColumnDef> columns)
{
    auto self = shared_from_this();
    requireConnection();
    if (BlankText::isBlank(name))
        throw DatabaseError::queryFailed(QStringLiteral("Table name cannot be empty."));
    if (columns.isEmpty())
        throw DatabaseError::queryFailed(QStringLiteral("A table must have at least one column."));
    // The server would cut a longer name and create the table under it.
    const PgOutcome limit = co_await runOrThrow(QStringLiteral("SELECT current_setting('max_identifier_length')"));
    const qsizetype maxBytes = limit.rows.value(0).value(0).value_or(QString()).toLongLong();
    const auto requireKeptWhole = [maxBytes](const QString &name, const QString &what) {
        if (maxBytes > 0 && name.toUtf8().size() > maxBytes)
            throw DatabaseError::queryFailed(
                QStringLiteral("The %1 '%2' is longer than %3 bytes, the most PostgreSQL keeps of a name.")
                    .arg(what, name, QString::number(maxBytes)));
    };
    requireKeptWhole(name, QStringLiteral("table name"));
    QStringList definitions;
    for (const NewColumnDef &column : columns) {
        requireKeptWhole(column.name, QStringLiteral("column name"));
        if (!TypeName::isPlain(column.dataType))
            throw DatabaseError::queryFailed(
                QStringLiteral("'%1' is not a data type name (for example integer, varchar(255) or text[]).")
                    .arg(column.dataType));
        QString definition = SqlText::quoteIdentifier(column.name) + QLatin1Char(' ') + column.dataType;
        if (column.isPrimaryKey)
            definition += QStringLiteral(" PRIMARY KEY");
        else if (!column.isNullable)
            definition += QStringLiteral(" NOT NULL");
        definitions.append(definition);
    }
    co_await runOrThrow(QStringLiteral("CREATE TABLE ") + qualifiedTable(name) + QStringLiteral(" (")
                        + definitions.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

QCoro::Task<void> PostgreSQLAdapter::dropTable(QString name)
{
    auto self = shared_from_this();
    requireConnection();
    co_await runOrThrow(QStringLiteral("DROP TABLE ") + qualifiedTable(name));
}

QCoro::Task<RowList> PostgreSQLAdapter::execute(QString sql)
{
    auto self = shared_from_this();
    requireConnection();
    PgOutcome outcome = co_await runOrThrow(std::move(sql));
    co_return std::move(outcome.rows);
}

QCoro::Task<void> PostgreSQLAdapter::insertRow(QString table, QList<ColumnSchema> columns, RowValues values)
{
    auto self = shared_from_this();
    requireConnection();
    QFuture<PgOutcome> inserting =
        m_session->runChangeBuilt([table, columns, values] { return insertStatement(table, columns, values); });
    PgOutcome outcome = co_await PgOutcomeAwait::settled(inserting);
    noteConnection(outcome);
    if (outcome.refusal)
        std::rethrow_exception(outcome.refusal);
    if (!outcome.ok())
        throw ServerErrorText::insertFailure(*outcome.failure);
}

QCoro::Task<void> PostgreSQLAdapter::deleteRow(QString table, QList<ColumnSchema> columns, RowValues values)
{
    auto self = shared_from_this();
    requireConnection();
    const QList<int> keys = keyPositions(columns);
    if (keys.isEmpty())
        throw DatabaseError::queryFailed(QStringLiteral("Cannot delete a row without a primary key."));
    QFuture<PgOutcome> changing = m_session->runSingleRowChangeBuilt([table, columns, keys, values] {
        BoundValues bound;
        const QString conditions = keyConditions(columns, keys, values, bound);
        return PgStatement((QStringLiteral("DELETE FROM ") + qualifiedTable(table) + QStringLiteral(" WHERE ") + conditions)
                               .toUtf8(),
                           bound.values());
    });
    PgOutcome outcome = co_await PgOutcomeAwait::settled(changing);
    noteConnection(outcome);
    if (outcome.refusal)
        std::rethrow_exception(outcome.refusal);
    if (!outcome.ok())
        throw ServerErrorText::deleteFailure(*outcome.failure);
    if (outcome.affectedRows == 0)
        throw rowNotFound();
    if (outcome.affectedRows > 1)
        throw severalRowsMatch(outcome.affectedRows);
}
