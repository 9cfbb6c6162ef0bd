#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

// Size, row and maintenance figures of one user table.
struct TableStat {
    QUuid id;
    QString tableName;
    qint64 liveRows = 0;
    qint64 deadRows = 0;
    qint64 totalSizeBytes = 0;
    qint64 tableSizeBytes = 0;
    qint64 indexSizeBytes = 0;
    std::optional<QDateTime> lastVacuum;
    std::optional<QDateTime> lastAnalyze;
    qint64 seqScans = 0;
    qint64 indexScans = 0;

    // Last VACUUM more than seven days before `now`; never vacuumed and
    // more than 10000 live rows.
    bool needsVacuum(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    // Dead rows above 20 % of live plus dead rows (tables with live rows only).
    bool hasHighBloat() const;
};
