#pragma once

#include <QDateTime>
#include <QString>

// Short relative texts of an instant against now: "5 min. ago", "3 days
// ago", "in 2 hr.". The unit is the largest one the distance fills at least
// once (seconds, minutes, hours, days, weeks, months of 30 days, years of
// 365 days); the amount is rounded down.
namespace RelativeDateFormat {

QString shortText(const QDateTime &date, const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace RelativeDateFormat
