#pragma once

#include <QLocale>
#include <QString>

// Number texts of the performance monitor.
namespace StatNumberFormat {

// `value` in fixed notation with `fractionDigits` digits after a full stop,
// rounded exactly as printf("%.*f") rounds, whatever the user's locale.
QString fixed(double value, int fractionDigits);

// The same digits with the locale's decimal separator and minus sign
// (no digit grouping).
QString localizedFixed(double value, int fractionDigits, const QLocale &locale = QLocale());

// `value` in the locale's integer format, with digit grouping.
QString groupedInteger(qint64 value, const QLocale &locale = QLocale());

// "%.1f" followed by the unit of the larger of hours, minutes and seconds
// that `seconds` reaches (limits inclusive), e.g. "1.5m".
QString secondsText(double seconds);

} // namespace StatNumberFormat
