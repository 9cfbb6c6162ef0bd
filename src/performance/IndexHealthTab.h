#pragma once

#include "performance/IndexStat.h"
#include "performance/SeqScanStat.h"

#include <QList>
#include <QScrollArea>

class QVBoxLayout;

// The index health tab: never-scanned indexes (candidates for removal) and
// tables with many sequential scans (candidates for an index). Display only.
class IndexHealthTab : public QScrollArea {
    Q_OBJECT
public:
    IndexHealthTab(QList<IndexStat> unusedIndexes, QList<SeqScanStat> seqScanTables, QWidget *parent = nullptr);

    // The candidates without a single scan, in their order.
    static QList<IndexStat> zeroScanIndexes(const QList<IndexStat> &unusedIndexes);

private:
    QWidget *sectionHeader(const QString &title, qsizetype count, const QString &name);
    QWidget *emptyText(const QString &text);

    QVBoxLayout *m_layout;
};
