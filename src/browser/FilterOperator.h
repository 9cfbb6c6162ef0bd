#pragma once

#include <QList>
#include <QString>
#include <optional>

// The comparison of one row filter. Its raw value is the text shown in the
// operator picker and written into stored filter sets.
enum class FilterOperator {
    equals,
    notEquals,
    greaterThan,
    lessThan,
    greaterThanOrEqual,
    lessThanOrEqual,
    contains,
    notContains,
    startsWith,
    isNull,
    isNotNull,
};

namespace FilterOperators {

// Every operator in picker order.
QList<FilterOperator> all();
QString rawValue(FilterOperator op);
// Exactly one of the eleven raw values, else nothing.
std::optional<FilterOperator> fromRawValue(const QString &text);
// The two null tests take no value.
bool isNullTest(FilterOperator op);

} // namespace FilterOperators
