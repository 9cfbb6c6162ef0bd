#pragma once

#include <QString>
#include <QUuid>

// A table read by many sequential scans.
struct SeqScanStat {
    QUuid id;
    QString tableName;
    qint64 seqScans = 0;
    qint64 indexScans = 0;

    // Share of sequential scans among all scans, 0 when there were none.
    double seqRatio() const;
};
