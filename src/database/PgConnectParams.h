#pragma once

#include <QByteArray>

// The libpq parameters of one connect, as UTF-8 texts. An empty password
// sends none.
struct PgConnectParams {
    QByteArray host;
    QByteArray port;
    QByteArray user;
    QByteArray password;
    QByteArray database;
    QByteArray sslMode;
};
