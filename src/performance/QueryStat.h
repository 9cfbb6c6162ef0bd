#pragma once

#include <QString>
#include <QUuid>
#include <optional>

// One statement entry of pg_stat_statements. `id` is new for every parsed
// row, so it only identifies a row within one loaded list.
struct QueryStat {
    QUuid id;
    QString query;
    qint64 calls = 0;
    double totalTimeMs = 0;
    double meanTimeMs = 0;
    qint64 rows = 0;
    // Shared-buffer hit percentage; absent when no shared block was touched.
    std::optional<double> hitPercent;

    // "1.2s" from one second up, else "12.3ms".
    QString meanTimeText() const;
    // Hours, minutes or seconds, never milliseconds ("0.5s").
    QString totalTimeText() const;
};
