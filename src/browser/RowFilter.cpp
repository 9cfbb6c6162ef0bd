/*
 * Turns user-built row filters into SQL predicate text and saves or restores them as JSON.
 * activeFilters decides which filters count, whereClause builds each survivor's predicate through
 * sqlCondition and joins them, and toJson and fromJson use the same four keys, so a saved filter
 * reads back with its id.
 */
#include "browser/RowFilter.h"

#include "database/JsonDecodeError.h"
#include "database/JsonFields.h"
#include "database/SqlText.h"

#include <QStringList>

QString RowFilter::sqlCondition() const
{
    const QString column = SqlText::quoteIdentifier(columnName);
    // Equality and pattern tests compare the column cast to text, so a typed value matches columns
    // of any type as text; ordered comparisons keep the column's own type.
    const auto asText = [&column] { return QStringLiteral("CAST(%1 AS TEXT)").arg(column); };
    const auto literal = [](const QString &text) { return SqlText::quoteLiteral(text); };
    const QString percent = QStringLiteral("%");

    switch (op) {
    case FilterOperator::equals: return asText() + QStringLiteral(" = ") + literal(value);
    case FilterOperator::notEquals: return asText() + QStringLiteral(" != ") + literal(value);
    case FilterOperator::greaterThan: return column + QStringLiteral(" > ") + literal(value);
    case FilterOperator::lessThan: return column + QStringLiteral(" < ") + literal(value);
    case FilterOperator::greaterThanOrEqual: return column + QStringLiteral(" >= ") + literal(value);
    case FilterOperator::lessThanOrEqual: return column + QStringLiteral(" <= ") + literal(value);
    // The value is a pattern as typed: % and _ in it are wildcards and a
    // backslash escapes the character after it. The whole pattern still
    // goes in as one quoted literal.
    case FilterOperator::contains: return asText() + QStringLiteral(" ILIKE ") + literal(percent + value + percent);
    case FilterOperator::notContains:
        return asText() + QStringLiteral(" NOT ILIKE ") + literal(percent + value + percent);
    case FilterOperator::startsWith: return asText() + QStringLiteral(" ILIKE ") + literal(value + percent);
    // The null tests ignore the value, which is why activeFilters keeps them even with an empty
    // value.
    case FilterOperator::isNull: return column + QStringLiteral(" IS NULL");
    case FilterOperator::isNotNull: return column + QStringLiteral(" IS NOT NULL");
    }
    // Reached only for an op outside the listed cases, giving an empty predicate.
    return {};
}

QList<RowFilter> RowFilter::activeFilters(const QList<RowFilter> &filters)
{
    QList<RowFilter> active;
    for (const RowFilter &filter : filters) {
        if (filter.columnName.isEmpty())
            continue;
        // A filter on a chosen column with equals and an empty value is dropped; isNull with an
        // empty value is kept.
        if (FilterOperators::isNullTest(filter.op) || !filter.value.isEmpty())
            active.append(filter);
    }
    return active;
}

std::optional<QString> RowFilter::whereClause(const QList<RowFilter> &filters, FilterConnector connector)
{
    const QList<RowFilter> active = activeFilters(filters);
    // No predicate, rather than an empty string, lets the caller leave out WHERE altogether.
    if (active.isEmpty())
        return std::nullopt;
    QStringList predicates;
    for (const RowFilter &filter : active)
        predicates.append(filter.sqlCondition());
    return predicates.join(QLatin1Char(' ') + FilterConnectors::rawValue(connector) + QLatin1Char(' '));
}

QJsonObject RowFilter::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), JsonFields::uuidText(id)},
        {QStringLiteral("columnName"), columnName},
        {QStringLiteral("op"), FilterOperators::rawValue(op)},
        {QStringLiteral("value"), value},
    };
}

RowFilter RowFilter::fromJson(const QJsonObject &object)
{
    RowFilter filter;
    // The id read here replaces the fresh UUID the default member made; each require call throws
    // before later keys are read.
    filter.id = JsonFields::requireUuid(object, QStringLiteral("id"));
    filter.columnName = JsonFields::requireString(object, QStringLiteral("columnName"));
    const QString opText = JsonFields::requireString(object, QStringLiteral("op"));
    const auto op = FilterOperators::fromRawValue(opText);
    if (!op)
        throw JsonDecodeError(QStringLiteral("unknown filter operator \"%1\"").arg(opText));
    filter.op = *op;
    filter.value = JsonFields::requireString(object, QStringLiteral("value"));
    return filter;
}
