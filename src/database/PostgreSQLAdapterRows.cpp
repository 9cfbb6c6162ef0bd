// Row and table statements of PostgreSQLAdapter.
#include "database/PostgreSQLAdapter.h"

#include "database/BlankText.h"
#include "database/DatabaseError.h"
#include "database/PgSession.h"
#include "database/PostgresError.h"
#include "database/ServerErrorText.h"
#include "database/SqlText.h"

#include <QCoroFuture>
#include <QRegularExpression>

namespace {

// Every table this adapter lists lives in schema public; statements name it
// so that a search_path with other schemas cannot redirect them.
QString qualifiedTable(const QString &table)
{
    return SqlText::quoteIdentifier(QStringLiteral("public")) + QLatin1Char('.') + SqlText::quoteIdentifier(table);
}

// Values are written as untyped literals: the server takes the column's own
// type, with its length (a CAST to the catalogue's type word would turn
// char(n) into char(1)).
QString literal(const CellValue &value)
{
    return value ? SqlText::quoteLiteral(*value) : QStringLiteral("NULL");
}

// Generated columns are reported with a default of this form by fetchSchema.
bool isGenerated(const ColumnSchema &column)
{
    return column.defaultValue && column.defaultValue->startsWith(QLatin1String("GENERATED ALWAYS AS ("))
           && column.defaultValue->endsWith(QLatin1String(") STORED"));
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

QString keyConditions(const QList<ColumnSchema> &columns, const QList<int> &keys, const RowValues &values)
{
    QStringList conditions;
    for (int i : keys) {
        const QString name = SqlText::quoteIdentifier(columns[i].name);
        const CellValue value = values.value(i);
        conditions.append(value ? name + QStringLiteral(" = ") + SqlText::quoteLiteral(*value)
                                : name + QStringLiteral(" IS NULL"));
    }
    return conditions.join(QStringLiteral(" AND "));
}

// A plain type name: words, an optional precision in parentheses (possibly
// followed by more words, as in "timestamp(3) with time zone") and an
// optional "[]". Nothing that could end the column definition.
bool isPlainTypeName(const QString &type)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^ *[\\p{L}_][\\p{L}\\p{N}_]*( +[\\p{L}_][\\p{L}\\p{N}_]*)*"
        "( *\\( *[0-9]+( *, *[0-9]+)? *\\)( +[\\p{L}_][\\p{L}\\p{N}_]*)*)?"
        "( *\\[ *\\])? *$"));
    return pattern.match(type).hasMatch();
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

} // namespace

QCoro::Task<qint64> PostgreSQLAdapter::rowCount(QString table, std::optional<QString> whereClause)
{
    auto self = shared_from_this();
    requireConnection();
    if (whereClause) {
        const PgOutcome outcome = co_await runOrThrow(QStringLiteral("SELECT COUNT(*)::bigint FROM ")
                                                      + qualifiedTable(table) + QStringLiteral(" WHERE ")
                                                      + *whereClause);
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
                                                  bool ascending)
{
    auto self = shared_from_this();
    requireConnection();
    if (columns.isEmpty())
        co_return RowPage{};
    QStringList selected;
    selected.reserve(columns.size());
    for (const QString &column : columns)
        selected.append(QStringLiteral("CAST(") + SqlText::quoteIdentifier(column) + QStringLiteral(" AS TEXT)"));
    QString sql = QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                  + qualifiedTable(table);
    if (whereClause)
        sql += QStringLiteral(" WHERE ") + *whereClause;
    if (orderBy)
        // Qualified: a bare name would pick the text-cast output column and
        // sort numbers and dates as text.
        sql += QStringLiteral(" ORDER BY ") + qualifiedTable(table) + QLatin1Char('.') + SqlText::quoteIdentifier(*orderBy)
               + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")) + QStringLiteral(" NULLS LAST");
    sql += QStringLiteral(" LIMIT ") + QString::number(limit) + QStringLiteral(" OFFSET ") + QString::number(offset);

    // Every row has one cell per selected column, in the order asked for;
    // the cells stay in the server's bytes until they are shown.
    PgOutcome outcome = co_await runOrThrow(sql, PgRowForm::page);
    co_return std::move(outcome.page);
}

QCoro::Task<void> PostgreSQLAdapter::updateRow(QString table, QList<ColumnSchema> columns, RowValues originalValues,
                                               RowValues newValues)
{
    auto self = shared_from_this();
    requireConnection();
    const QList<int> keys = keyPositions(columns);
    if (keys.isEmpty())
        throw DatabaseError::queryFailed(QStringLiteral("Cannot update a row without a primary key."));

    // Only what changed is written; generated columns never are.
    QStringList setItems;
    for (int i = 0; i < columns.size() && i < newValues.size(); ++i) {
        if (columns[i].isPrimaryKey || isGenerated(columns[i]) || newValues[i] == originalValues.value(i))
            continue;
        setItems.append(SqlText::quoteIdentifier(columns[i].name) + QStringLiteral(" = ") + literal(newValues[i]));
    }
    if (setItems.isEmpty())
        co_return;
    const QString sql = QStringLiteral("UPDATE ") + qualifiedTable(table) + QStringLiteral("\nSET ")
                        + setItems.join(QStringLiteral(", ")) + QStringLiteral("\nWHERE ")
                        + keyConditions(columns, keys, originalValues);

    QFuture<PgOutcome> changing = m_session->runSingleRowChange(sql.toUtf8());
    const PgOutcome outcome = co_await changing;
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
    QStringList definitions;
    for (const NewColumnDef &column : columns) {
        if (!isPlainTypeName(column.dataType))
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
    QStringList names;
    QStringList parts;
    for (int i = 0; i < columns.size() && i < values.size(); ++i) {
        const ColumnSchema &column = columns[i];
        if (isGenerated(column))
            continue;
        const bool blank = !values[i] || BlankText::isBlank(*values[i]);
        if (blank && column.defaultValue)
            continue;
        if (blank && !column.isNullable)
            throw DatabaseError::queryFailed(
                QStringLiteral("'%1' is required and has no default value.").arg(column.name));
        names.append(SqlText::quoteIdentifier(column.name));
        parts.append(blank ? QStringLiteral("NULL") : SqlText::quoteLiteral(BlankText::trimmed(*values[i])));
    }
    if (names.isEmpty())
        throw DatabaseError::queryFailed(QStringLiteral("No values provided — all columns have defaults."));
    const QString sql = QStringLiteral("INSERT INTO ") + qualifiedTable(table) + QStringLiteral(" (")
                        + names.join(QStringLiteral(", ")) + QStringLiteral(")\nVALUES (")
                        + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    const PgOutcome outcome = co_await run(sql);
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
    const QString sql =
        QStringLiteral("DELETE FROM ") + qualifiedTable(table) + QStringLiteral(" WHERE ") + keyConditions(columns, keys, values);
    QFuture<PgOutcome> changing = m_session->runSingleRowChange(sql.toUtf8());
    const PgOutcome outcome = co_await changing;
    if (!outcome.ok())
        throw ServerErrorText::deleteFailure(*outcome.failure);
    if (outcome.affectedRows == 0)
        throw rowNotFound();
    if (outcome.affectedRows > 1)
        throw severalRowsMatch(outcome.affectedRows);
}
