/*
 * Writes a byte count in decimal units. Counts below 1000 stay as grouped bytes. Anything larger
 * is divided by 1000 once per unit until its rounded digits stay under 1000, and is then written
 * in the locale with trailing zero decimals removed.
 */
#include "performance/ByteSizeFormat.h"

#include "performance/StatNumberFormat.h"

#include <array>
#include <cmath>

namespace ByteSizeFormat {

namespace {
struct Unit {
    const char *name;
    int fractionDigits;
};
// The units in the order the loop steps through them, each with the decimals it is written with.
constexpr std::array<Unit, 6> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};

// Trims only after a decimal point, so "120" keeps its zero while "1.50" becomes "1.5" and "2.00"
// becomes "2".
QString withoutTrailingZeros(QString text, QChar decimalPoint)
{
    if (!text.contains(decimalPoint))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(decimalPoint))
        text.chop(1);
    return text;
}
} // namespace

QString fileSize(qint64 bytes, const QLocale &locale)
{
    const double magnitude = std::fabs(double(bytes));
    if (magnitude < 1000) {
        // The only singular case is a magnitude of exactly one.
        if (bytes == 1 || bytes == -1)
            return StatNumberFormat::groupedInteger(bytes, locale) + QLatin1String(" byte");
        return StatNumberFormat::groupedInteger(bytes, locale) + QLatin1String(" bytes");
    }
    double scaled = double(bytes) / 1000;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit &unit = units[i];
        const QString digits = StatNumberFormat::fixed(std::fabs(scaled), unit.fractionDigits);
        // A value that rounds up to 1000 of one unit is written in the next.
        if (digits.toDouble() >= 1000 && i + 1 < units.size()) {
            scaled /= 1000;
            continue;
        }
        QString text = StatNumberFormat::localizedFixed(scaled, unit.fractionDigits, locale);
        text = withoutTrailingZeros(text, locale.decimalPoint().at(0));
        return text + QLatin1Char(' ') + QLatin1String(unit.name);
    }
    return QString();
}

} // namespace ByteSizeFormat
