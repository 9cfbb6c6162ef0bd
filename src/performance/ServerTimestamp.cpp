/*
 * Parses server timestamps with one pattern compiled once, then builds the date, time and zone
 * from its numbered groups: 1 to 6 hold the date and time fields, 7 the fraction, 8 "Z", and 9 to
 * 12 the offset's sign, hours, minutes and seconds.
 */
#include "performance/ServerTimestamp.h"

#include <QRegularExpression>

namespace ServerTimestamp {

std::optional<QDateTime> parse(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?"
        "(?:(Z)|([+-])(\\d{2})(?::?(\\d{2})(?::?(\\d{2}))?)?)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // Pads the fraction, then cuts it to three digits: ".5" gives 500 ms, ".123456" gives 123, and
    // no fraction gives 0.
    const int millis = match.captured(7).leftJustified(3, QLatin1Char('0')).left(3).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), millis);
    // The pattern checks only digit counts, so a month of 13 or an hour of 25 is caught here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    QDateTime result;
    if (!match.captured(8).isEmpty()) {
        result = QDateTime(date, time, Qt::UTC);
    } else if (!match.captured(9).isEmpty()) {
        const int offset = match.captured(10).toInt() * 3600 + match.captured(11).toInt() * 60
                           + match.captured(12).toInt();
        result = QDateTime(date, time, Qt::OffsetFromUTC, match.captured(9) == QLatin1String("-") ? -offset : offset);
    } else {
        result = QDateTime(date, time, Qt::LocalTime);
    }
    if (!result.isValid())
        return std::nullopt;
    return result;
}

} // namespace ServerTimestamp
