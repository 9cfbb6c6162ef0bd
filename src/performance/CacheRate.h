#pragma once

#include <QString>
#include <QUuid>

// Heap-block cache figures of one user table.
struct CacheRate {
    QUuid id;
    QString tableName;
    // 0 to 1, rounded by the server to four decimals.
    double hitRate = 0;
    qint64 heapHits = 0;
    qint64 heapReads = 0;
};
