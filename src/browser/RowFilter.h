#pragma once

#include "browser/FilterConnector.h"
#include "browser/FilterOperator.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// One row filter: a column, a comparison and the value as typed.
struct RowFilter {
    QUuid id = QUuid::createUuid();
    QString columnName;
    FilterOperator op = FilterOperator::equals;
    QString value;

    // The SQL predicate of this filter. The column goes in as a quoted
    // identifier and the value as a quoted literal, so neither can change
    // the statement around it, whatever the server's
    // standard_conforming_strings. For contains, not contains and starts
    // with the value is an ILIKE pattern: % and _ are wildcards and a
    // backslash escapes the character after it. Throws DatabaseError when
    // the value holds a NUL character or a lone surrogate.
    QString sqlCondition() const;

    // Filters complete enough to apply, in order: a column is chosen and the
    // operator is a null test or the value is not empty (no trimming).
    static QList<RowFilter> activeFilters(const QList<RowFilter> &filters);
    // The predicates of the active filters joined with " AND " / " OR ",
    // without the keyword WHERE; nothing when no filter is active.
    static std::optional<QString> whereClause(const QList<RowFilter> &filters, FilterConnector connector);

    QJsonObject toJson() const;
    // Throws JsonDecodeError when a key is missing, a value has the wrong
    // type, the id is not a UUID or the operator text is unknown.
    static RowFilter fromJson(const QJsonObject &object);
};
