/*
 * Reads the text cells of result rows as text, whole numbers or doubles, and returns nothing when
 * a cell is NULL or does not read completely. integer parses the digits itself. floatingPoint
 * passes the cell's UTF-8 bytes to strtod_l with one C numeric locale shared by all calls, so the
 * user's locale never changes the decimal point.
 */
#include "performance/StatCellReader.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace StatCellReader {

QString text(const CellValue &cell)
{
    return cell.value_or(QString());
}

std::optional<qint64> integer(const CellValue &cell)
{
    if (!cell)
        return std::nullopt;
    const QString &digits = *cell;
    qsizetype position = 0;
    bool negative = false;
    if (position < digits.size() && (digits[position] == QLatin1Char('+') || digits[position] == QLatin1Char('-'))) {
        negative = digits[position] == QLatin1Char('-');
        ++position;
    }
    // Empty text and a bare sign such as "-" have no digits, so they are rejected.
    if (position == digits.size())
        return std::nullopt;
    // Accumulated as a negative number, which reaches the full range.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; position < digits.size(); ++position) {
        const char16_t c = digits[position].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Rejects a digit that would take value * 10 - digit below the minimum. For example, at
        // value -922337203685477580, digit 8 gives (lowest + 8) / 10 = -922337203685477580, which
        // passes and lands exactly on lowest. Digit 9 gives -922337203685477579, which fails.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // An unsigned "9223372036854775808" accumulates to lowest, whose negation does not fit, so
        // it is rejected. "-9223372036854775808" is accepted.
        if (value == lowest)
            return std::nullopt;
        value = -value;
    }
    return value;
}

namespace {
locale_t cLocale()
{
    // Created once, on the first call, and reused by every later call. The C locale fixes '.' as
    // the decimal point.
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return locale;
}

bool startsWithSpaceOrNul(const QByteArray &bytes)
{
    // Precondition: bytes is not empty. floatingPoint checks this before calling.
    switch (bytes.front()) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r': case '\0': return true;
    default: return false;
    }
}
} // namespace

std::optional<double> floatingPoint(const CellValue &cell)
{
    if (!cell || cell->isEmpty())
        return std::nullopt;
    const QByteArray bytes = cell->toUtf8();
    // strtod would skip leading white space itself, so this check is what rejects " 1.5". A
    // leading NUL would end the C string at once.
    if (startsWithSpaceOrNul(bytes))
        return std::nullopt;
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    // The parse must reach the last byte. Trailing text such as "1.5x", or an embedded NUL, stops
    // it short and rejects the cell.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

} // namespace StatCellReader
