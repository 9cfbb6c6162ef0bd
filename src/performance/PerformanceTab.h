#pragma once

#include <QList>
#include <QString>
#include <optional>

// The tabs of the performance monitor, in tab-bar order.
enum class PerformanceTab { queryStats, indexHealth, tableStats, connections, cacheRates };

namespace PerformanceTabs {

QList<PerformanceTab> all();
// The tab's label, also its raw value.
QString label(PerformanceTab tab);
QString helpText(PerformanceTab tab);
// The tab with exactly this label.
std::optional<PerformanceTab> fromLabel(const QString &label);

} // namespace PerformanceTabs
