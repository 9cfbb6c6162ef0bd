#include "database/SessionSettings.h"

namespace SessionSettings {

QByteArray startupOptions()
{
    return QByteArrayLiteral("-c extra_float_digits=3 -c array_nulls=on -c standard_conforming_strings=on");
}

QByteArray afterConnect()
{
    return QByteArrayLiteral("SET DateStyle = ISO");
}

} // namespace SessionSettings
