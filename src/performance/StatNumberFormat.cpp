/*
 * Writes doubles as fixed-point text that does not depend on the locale. The localized form and
 * the duration texts are built from that text, while grouped integers go through QLocale.
 */
#include "performance/StatNumberFormat.h"

#include <array>
#include <charconv>
#include <cmath>

namespace StatNumberFormat {

QString fixed(double value, int fractionDigits)
{
    // NaN and infinity are spelled out before to_chars is reached, and NaN keeps its sign bit.
    if (std::isnan(value))
        return std::signbit(value) ? QStringLiteral("-nan") : QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // to_chars is locale-independent and rounds the exact binary value like
    // glibc's printf; the largest double needs 309 digits before the point.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, fractionDigits);
    // When to_chars fails, the result is an empty string.
    if (result.ec != std::errc())
        return QString();
    return QString::fromLatin1(buffer.data(), int(result.ptr - buffer.data()));
}

QString localizedFixed(double value, int fractionDigits, const QLocale &locale)
{
    QString text = fixed(value, fractionDigits);
    if (!std::isfinite(value))
        return text;
    // Only the decimal point and a leading minus are swapped. For example, "-1.50" becomes "-1,50"
    // under a German locale.
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    if (text.startsWith(QLatin1Char('-')))
        text.replace(0, 1, locale.negativeSign());
    return text;
}

QString groupedInteger(qint64 value, const QLocale &locale)
{
    QLocale grouping = locale;
    // The copy clears OmitGroupSeparator, so grouping appears even when the caller's locale omits
    // it: 1234567 becomes "1,234,567" in English.
    grouping.setNumberOptions(grouping.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouping.toString(value);
}

QString secondsText(double seconds)
{
    // The unit is chosen before rounding: 5400 gives "1.5h" and 90 gives "1.5m", but 59.96 gives
    // "60.0s".
    if (seconds >= 3600)
        return fixed(seconds / 3600, 1) + QLatin1Char('h');
    if (seconds >= 60)
        return fixed(seconds / 60, 1) + QLatin1Char('m');
    return fixed(seconds, 1) + QLatin1Char('s');
}

} // namespace StatNumberFormat
