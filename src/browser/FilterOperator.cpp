/*
 * Maps each filter operator to its raw text and back. fromRawValue compares against rawValue for
 * each entry of all(), so both directions share one table and matching is exact: "!=" or
 * "Contains" gives nothing.
 */
#include "browser/FilterOperator.h"

namespace FilterOperators {

QList<FilterOperator> all()
{
    return {FilterOperator::equals,      FilterOperator::notEquals,          FilterOperator::greaterThan,
            FilterOperator::lessThan,    FilterOperator::greaterThanOrEqual, FilterOperator::lessThanOrEqual,
            FilterOperator::contains,    FilterOperator::notContains,        FilterOperator::startsWith,
            FilterOperator::isNull,      FilterOperator::isNotNull};
}

QString rawValue(FilterOperator op)
{
    switch (op) {
    case FilterOperator::equals: return QStringLiteral("=");
    // The raw text for not-equal, at-least and at-most is the single Unicode sign, not "!=", ">="
    // or "<=". Stored sets must hold the same characters to read back.
    case FilterOperator::notEquals: return QStringLiteral("\u2260");
    case FilterOperator::greaterThan: return QStringLiteral(">");
    case FilterOperator::lessThan: return QStringLiteral("<");
    case FilterOperator::greaterThanOrEqual: return QStringLiteral("\u2265");
    case FilterOperator::lessThanOrEqual: return QStringLiteral("\u2264");
    case FilterOperator::contains: return QStringLiteral("contains");
    case FilterOperator::notContains: return QStringLiteral("not contains");
    case FilterOperator::startsWith: return QStringLiteral("starts with");
    case FilterOperator::isNull: return QStringLiteral("is null");
    case FilterOperator::isNotNull: return QStringLiteral("is not null");
    }
    // Reached only for a value outside the enumerators; the empty text it returns matches none of
    // the eleven raw values.
    return {};
}

std::optional<FilterOperator> fromRawValue(const QString &text)
{
    // An operator left out of all() could be written but never read back.
    for (FilterOperator op : all()) {
        if (rawValue(op) == text)
            return op;
    }
    return std::nullopt;
}

bool isNullTest(FilterOperator op)
{
    return op == FilterOperator::isNull || op == FilterOperator::isNotNull;
}

} // namespace FilterOperators
