#include "database/SessionSettings.h"

#include <array>

namespace SessionSettings {

namespace {

// set_config's last argument: for the session, or for the transaction only.
QByteArray fixedSettings(const char *local)
{
    return QByteArrayLiteral("set_config('extra_float_digits', '3', ") + local
           + "), set_config('array_nulls', 'on', " + local
           + "), set_config('standard_conforming_strings', 'on', " + local + ")";
}

// Setting the output style alone returns the whole DateStyle, with the date
// order in force: the value a later connect sets again.
constexpr std::array<const char *, 6> keptSettings = {"DateStyle", "IntervalStyle", "TimeZone",
                                                     "bytea_output", "lc_monetary", "search_path"};

// The fixed settings, and the kept values bound to $1, $2, ... in order.
QByteArray settingAll(const char *local)
{
    QByteArray sql = QByteArrayLiteral("SELECT ") + fixedSettings(local);
    for (std::size_t i = 0; i < keptSettings.size(); ++i)
        sql += QByteArrayLiteral(", set_config('") + keptSettings[i] + "', $" + QByteArray::number(qsizetype(i + 1))
               + ", " + local + ")";
    return sql;
}

} // namespace

QByteArray firstConnect()
{
    QByteArray sql = QByteArrayLiteral("SELECT ") + fixedSettings("false") + ", set_config('DateStyle', 'ISO', false)";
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
    return settingAll("false");
}

QByteArray forTransaction()
{
    return settingAll("true");
}

QByteArray fixedForTransaction()
{
    return QByteArrayLiteral("SELECT ") + fixedSettings("true") + ", set_config('DateStyle', 'ISO', true)";
}

} // namespace SessionSettings
