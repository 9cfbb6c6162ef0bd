/*
 * Turns the seconds between an instant and now into a rounded-down amount of the largest unit that
 * fits, with "ago" or "in" by direction.
 */
#include "performance/RelativeDateFormat.h"

#include <array>

namespace RelativeDateFormat {

namespace {
struct Unit {
    qint64 seconds;
    const char *singular;
    const char *plural;
};
constexpr qint64 day = 86400;
constexpr std::array<Unit, 7> units{{
    {365 * day, "yr.", "yr."},
    {30 * day, "mo.", "mo."},
    {7 * day, "wk.", "wk."},
    {day, "day", "days"},
    {3600, "hr.", "hr."},
    {60, "min.", "min."},
    {1, "sec.", "sec."},
}};
} // namespace

QString shortText(const QDateTime &date, const QDateTime &now)
{
    const qint64 distance = date.secsTo(now); // positive for the past
    const qint64 magnitude = distance < 0 ? -distance : distance;
    // Units run largest first, so the first one the distance reaches wins; a distance of 0 reaches
    // none and falls back to seconds, giving "0 sec. ago".
    const Unit *chosen = &units.back();
    for (const Unit &unit : units) {
        if (magnitude >= unit.seconds) {
            chosen = &unit;
            break;
        }
    }
    // For example, 9000 seconds picks hours: 9000 / 3600 = 2, which gives "2 hr. ago".
    const qint64 amount = magnitude / chosen->seconds;
    const QString amountText =
        QString::number(amount) + QLatin1Char(' ') + QLatin1String(amount == 1 ? chosen->singular : chosen->plural);
    if (distance < 0)
        return QLatin1String("in ") + amountText;
    return amountText + QLatin1String(" ago");
}

} // namespace RelativeDateFormat
