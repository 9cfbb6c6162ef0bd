/*
 * Each required reader fetches its key through one helper that rejects a missing key or a null
 * value. It then checks the JSON type and throws JsonDecodeError with a message naming the key.
 * Ids are written in upper case without braces and are read back only from 36-character text.
 */
#include "database/JsonFields.h"

#include "database/JsonDecodeError.h"

#include <QJsonArray>
#include <cmath>
#include <limits>

namespace JsonFields {

std::optional<QJsonDocument> parseDocument(const QByteArray &data)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Any parse error gives none, never a partly read document.
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

static QJsonValue require(const QJsonObject &object, const QString &key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        throw JsonDecodeError(QStringLiteral("missing key \"%1\"").arg(key));
    // For required values a JSON null counts as absent; optionalString returns none for it
    // instead.
    if (it->isNull())
        throw JsonDecodeError(QStringLiteral("null value for key \"%1\"").arg(key));
    return *it;
}

static JsonDecodeError typeMismatch(const QString &key, const char *expected)
{
    return JsonDecodeError(QStringLiteral("key \"%1\" is not %2").arg(key, QLatin1String(expected)));
}

QString requireString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = require(object, key);
    if (!value.isString())
        throw typeMismatch(key, "a string");
    return value.toString();
}

bool requireBool(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = require(object, key);
    if (!value.isBool())
        throw typeMismatch(key, "a Boolean");
    return value.toBool();
}

qint64 requireInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = require(object, key);
    if (!value.isDouble())
        throw typeMismatch(key, "a number");
    // QJsonValue keeps integers that fit in 64 bits exactly; a fractional or
    // out-of-range number is not an integer.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    const double d = value.toDouble();
    // Otherwise the number must be whole and within qint64: 3.0 gives 3, while 2.5, infinity and
    // 1e19 throw. The upper bound is exclusive because 2^63 itself does not fit.
    if (std::isfinite(d) && std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
        return static_cast<qint64>(d);
    throw typeMismatch(key, "an integer");
}

QJsonArray requireArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = require(object, key);
    if (!value.isArray())
        throw typeMismatch(key, "an array");
    return value.toArray();
}

QJsonObject requireObject(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = require(object, key);
    if (!value.isObject())
        throw typeMismatch(key, "an object");
    return value.toObject();
}

QJsonObject requireObject(const QJsonValue &value, const QString &what)
{
    if (!value.isObject())
        throw JsonDecodeError(QStringLiteral("%1 is not an object").arg(what));
    return value.toObject();
}

// Missing and null both give none, but a value of another type still throws, so 42 under a text
// key is an error, not an absence.
std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull())
        return std::nullopt;
    if (!it->isString())
        throw typeMismatch(key, "a string");
    return it->toString();
}

// Text that is not a 36-character id throws with the key named, rather than yielding a null id.
QUuid requireUuid(const QJsonObject &object, const QString &key)
{
    const auto id = parseUuid(requireString(object, key));
    if (!id)
        throw JsonDecodeError(QStringLiteral("key \"%1\" is not a UUID").arg(key));
    return *id;
}

QString uuidText(const QUuid &id)
{
    // The same id always gives the same 36 characters, whatever form it was parsed from.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString &text)
{
    // Only the canonical 36-character form (either case) is an id.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString gives the null id for text it cannot parse, so a null result is kept only when
    // the text itself spells the null id.
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

} // namespace JsonFields
