#include "browser/FilterFailure.h"

#include "database/PostgresError.h"

namespace FilterFailure {

namespace {

bool tableHasColumn(const QList<ColumnSchema> &columns, const QString &name)
{
    return std::any_of(columns.cbegin(), columns.cend(),
                       [&name](const ColumnSchema &column) { return column.name == name; });
}

// The server names an unknown column quoted when it stands alone and after
// a dot when it is qualified.
bool namesColumn(const QString &message, const QString &name)
{
    return message.contains(QLatin1Char('"') + name + QLatin1Char('"'))
        || message.contains(QLatin1Char('.') + name + QLatin1Char(' '));
}

} // namespace

bool isCausedByFilters(const std::exception &error, const QList<RowFilter> &activeFilters,
                       const QList<ColumnSchema> &columns)
{
    if (activeFilters.isEmpty())
        return false;
    const auto *postgres = dynamic_cast<const PostgresError *>(&error);
    if (!postgres || !postgres->sqlstate())
        return false;
    const QString state = *postgres->sqlstate();
    // Data exceptions: a value the column's type cannot read, out of range,
    // or a LIKE pattern with a bad escape.
    if (state.startsWith(QLatin1String("22")))
        return true;
    // An operator the column's type does not have, or a value of a type
    // it cannot be compared with.
    if (state == QLatin1String("42883") || state == QLatin1String("42804"))
        return true;
    if (state == QLatin1String("42703")) {
        const QString message = postgres->message().value_or(QString());
        for (const RowFilter &filter : activeFilters) {
            if (!tableHasColumn(columns, filter.columnName) || namesColumn(message, filter.columnName))
                return true;
        }
    }
    return false;
}

} // namespace FilterFailure
