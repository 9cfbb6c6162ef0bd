#pragma once

#include "performance/IndexStat.h"
#include "performance/TintedRow.h"

class QLabel;

// One never-scanned index: its name and table, its size and the statement
// that would drop it (shown to be copied, never run).
class IndexRow : public TintedRow {
    Q_OBJECT
public:
    explicit IndexRow(IndexStat stat, QWidget *parent = nullptr);

    const IndexStat &stat() const { return m_stat; }
    // "DROP INDEX " and the index's schema-qualified name, both parts
    // quoted identifiers.
    static QString dropStatement(const QString &schemaName, const QString &indexName);

private:
    IndexStat m_stat;
};
