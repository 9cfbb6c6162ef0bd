#pragma once

#include <QString>
#include <optional>

// How the filters of a table are joined.
enum class FilterConnector { and_, or_ };

namespace FilterConnectors {

QString rawValue(FilterConnector connector); // "AND" or "OR"
std::optional<FilterConnector> fromRawValue(const QString &text);

} // namespace FilterConnectors
