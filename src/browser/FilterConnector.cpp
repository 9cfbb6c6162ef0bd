/*
 * Converts a FilterConnector to and from its stored text "AND" or "OR"; any other text, including
 * lower case, gives nothing.
 */
#include "browser/FilterConnector.h"

namespace FilterConnectors {

QString rawValue(FilterConnector connector)
{
    return connector == FilterConnector::and_ ? QStringLiteral("AND") : QStringLiteral("OR");
}

std::optional<FilterConnector> fromRawValue(const QString &text)
{
    if (text == QLatin1String("AND"))
        return FilterConnector::and_;
    if (text == QLatin1String("OR"))
        return FilterConnector::or_;
    return std::nullopt;
}

} // namespace FilterConnectors
