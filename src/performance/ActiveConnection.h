#pragma once

#include <QString>
#include <optional>

// Another session connected to the current database; `id` is its server
// process id, stable for the session's life.
struct ActiveConnection {
    qint64 id = 0;
    QString user;
    QString database;
    QString state;
    QString query;
    // Seconds since the current statement started; absent without a start.
    std::optional<double> durationSeconds;

    std::optional<QString> durationText() const;
};
