#include "database/SessionSettings.h"

#include <array>

namespace SessionSettings {

namespace {

constexpr const char *fixedSettings =
    "set_config('extra_float_digits', '3', false), "
    "set_config('array_nulls', 'on', false), "
    "set_config('standard_conforming_strings', 'on', false)";

// Setting the output style alone returns the whole DateStyle, with the date
// order in force: the value a later connect sets again.
constexpr std::array<const char *, 6> keptSettings = {"DateStyle", "IntervalStyle", "TimeZone",
                                                     "bytea_output", "lc_monetary", "search_path"};

} // namespace

QByteArray firstConnect()
{
    QByteArray sql = QByteArrayLiteral("SELECT ") + fixedSettings + ", set_config('DateStyle', 'ISO', false)";
    for (std::size_t i = 1; i < keptSettings.size(); ++i)
        sql += QByteArrayLiteral(", current_setting('") + keptSettings[i] + "')";
    return sql;
}

int keptSettingCount()
{
    return int(keptSettings.size());
}

QByteArray reconnect()
{
    QByteArray sql = QByteArrayLiteral("SELECT ") + fixedSettings;
    for (std::size_t i = 0; i < keptSettings.size(); ++i)
        sql += QByteArrayLiteral(", set_config('") + keptSettings[i] + "', $" + QByteArray::number(qsizetype(i + 1))
               + ", false)";
    return sql;
}

} // namespace SessionSettings
