#include "performance/TableStat.h"

bool TableStat::needsVacuum(const QDateTime &now) const
{
    static constexpr qint64 sevenDaysMs = 604800LL * 1000;
    if (lastVacuum)
        return lastVacuum->msecsTo(now) > sevenDaysMs;
    return liveRows > 10000;
}

bool TableStat::hasHighBloat() const
{
    if (liveRows < 1)
        return false;
    // Added in double: a 64-bit sum could overflow on nonsense counts.
    const double total = double(liveRows) + double(deadRows);
    return double(deadRows) / total > 0.2;
}
