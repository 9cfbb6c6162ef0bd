#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

// Strict readers for stored JSON records: every required key must be present
// with the right JSON type; optional keys may be missing or null.
namespace JsonFields {

// The stored text as a JSON document; none when it does not parse.
std::optional<QJsonDocument> parseDocument(const QByteArray &data);

QString requireString(const QJsonObject &object, const QString &key);
bool requireBool(const QJsonObject &object, const QString &key);
qint64 requireInteger(const QJsonObject &object, const QString &key);
QJsonArray requireArray(const QJsonObject &object, const QString &key);
QJsonObject requireObject(const QJsonObject &object, const QString &key);
QJsonObject requireObject(const QJsonValue &value, const QString &what);
std::optional<QString> optionalString(const QJsonObject &object, const QString &key);
QUuid requireUuid(const QJsonObject &object, const QString &key);

// Canonical upper-case text of an id, as written into stores and keys.
QString uuidText(const QUuid &id);
// Parses any text QUuid accepts (braces optional, either case); null when it does not parse.
std::optional<QUuid> parseUuid(const QString &text);

} // namespace JsonFields
