/*
 * Validates a saved connection, converts it to and from JSON, and maps SSL modes to their stored
 * words. sslModeFromRaw searches allSSLModes() through rawValue(), so reading accepts exactly the
 * words that writing produces.
 */
#include "database/ConnectionConfig.h"

#include "database/BlankText.h"
#include "database/JsonDecodeError.h"
#include "database/JsonFields.h"

bool ConnectionConfig::isValid() const
{
    // With the wider trim, a host made only of no-break spaces counts as blank.
    if (BlankText::isBlankOfSpaceSeparators(host))
        return false;
    if (BlankText::isBlankOfSpaceSeparators(username))
        return false;
    // One unsigned comparison: 0 and every negative port wrap to a huge value.
    // Subtracting in unsigned arithmetic keeps the smallest port defined.
    return static_cast<quint64>(port) - 1u < 65535u;
}

QJsonObject ConnectionConfig::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), JsonFields::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("host"), host},
        {QStringLiteral("port"), port},
        {QStringLiteral("username"), username},
        {QStringLiteral("database"), database},
        {QStringLiteral("sslMode"), rawValue(sslMode)},
    };
}

ConnectionConfig ConnectionConfig::fromJson(const QJsonObject &object)
{
    ConnectionConfig config;
    config.id = JsonFields::requireUuid(object, QStringLiteral("id"));
    config.name = JsonFields::requireString(object, QStringLiteral("name"));
    config.host = JsonFields::requireString(object, QStringLiteral("host"));
    // The port is stored as read, with no range check; isValid() is what rejects an out-of-range
    // port.
    config.port = JsonFields::requireInteger(object, QStringLiteral("port"));
    config.username = JsonFields::requireString(object, QStringLiteral("username"));
    config.database = JsonFields::requireString(object, QStringLiteral("database"));
    const QString mode = JsonFields::requireString(object, QStringLiteral("sslMode"));
    const auto parsed = sslModeFromRaw(mode);
    if (!parsed)
        throw JsonDecodeError(QStringLiteral("unknown sslMode \"%1\"").arg(mode));
    config.sslMode = *parsed;
    return config;
}

QList<ConnectionConfig::SSLMode> ConnectionConfig::allSSLModes()
{
    return {SSLMode::disable, SSLMode::prefer, SSLMode::require};
}

QString ConnectionConfig::rawValue(SSLMode mode)
{
    switch (mode) {
    case SSLMode::disable: return QStringLiteral("disable");
    case SSLMode::prefer: return QStringLiteral("prefer");
    case SSLMode::require: return QStringLiteral("require");
    }
    // This is reached only by a value outside the three enumerators.
    return QStringLiteral("prefer");
}

std::optional<ConnectionConfig::SSLMode> ConnectionConfig::sslModeFromRaw(const QString &text)
{
    for (SSLMode mode : allSSLModes()) {
        if (rawValue(mode) == text)
            return mode;
    }
    return std::nullopt;
}
