#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// One saved server connection. The password is not part of it: the
// connection store keeps passwords apart, keyed by `id`.
struct ConnectionConfig {
    enum class SSLMode { disable, prefer, require };

    QUuid id;
    QString name;
    QString host;
    qint64 port = 5432;
    QString username;
    QString database;
    SSLMode sslMode = SSLMode::prefer;

    // Host and user name not blank (horizontal white space only is trimmed),
    // port in 1..65535.
    bool isValid() const;

    friend bool operator==(const ConnectionConfig &, const ConnectionConfig &) = default;

    QJsonObject toJson() const;
    // Strict: throws JsonDecodeError on a missing key, null, a wrong type,
    // an id that is not a UUID or an unknown SSL mode.
    static ConnectionConfig fromJson(const QJsonObject &object);

    static QList<SSLMode> allSSLModes();
    static QString rawValue(SSLMode mode);
    static std::optional<SSLMode> sslModeFromRaw(const QString &text);
};
