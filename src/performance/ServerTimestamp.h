#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Reads the server's text form of a timestamp: "2026-03-01 14:05:09.123456+01"
// (ISO date style), also with "T" between date and time, "Z" or a zone
// offset of hours, minutes and seconds, or no zone at all (then the time is
// taken in the local time zone). Fractions beyond milliseconds are dropped.
// Anything else gives no date.
namespace ServerTimestamp {

std::optional<QDateTime> parse(const QString &text);

} // namespace ServerTimestamp
