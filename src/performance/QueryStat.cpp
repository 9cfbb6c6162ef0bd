/*
 * Formats a statement's mean and total times as display text.
 */
#include "performance/QueryStat.h"

#include "performance/StatNumberFormat.h"

QString QueryStat::meanTimeText() const
{
    // 1500 ms reaches the threshold and gives "1.5s"; 12.34 ms stays below it and gives "12.3ms".
    if (meanTimeMs >= 1000)
        return StatNumberFormat::fixed(meanTimeMs / 1000, 1) + QLatin1Char('s');
    return StatNumberFormat::fixed(meanTimeMs, 1) + QLatin1String("ms");
}

QString QueryStat::totalTimeText() const
{
    return StatNumberFormat::secondsText(totalTimeMs / 1000);
}
