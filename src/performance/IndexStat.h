#pragma once

#include <QString>
#include <QUuid>

// An index that is neither a primary-key nor a unique index: a candidate
// for removal when it is never scanned.
struct IndexStat {
    QUuid id;
    QString tableName;
    QString indexName;
    qint64 scans = 0;
    qint64 sizeBytes = 0;
    QString schemaName; // of the table and so of the index
};
