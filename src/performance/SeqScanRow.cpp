/*
 * Lays out one orange-tinted row: the table name on the left, then, after a stretch, the
 * sequential and index scan counts and a 60-pixel bar of the sequential share.
 */
#include "performance/SeqScanRow.h"

#include "performance/RatioBar.h"
#include "performance/StatNumberFormat.h"
#include "performance/StatStyle.h"

#include <QHBoxLayout>
#include <QLabel>

SeqScanRow::SeqScanRow(SeqScanStat stat, QWidget *parent)
    : TintedRow(StatStyle::orange(), parent), m_stat(std::move(stat))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    auto *name = StatStyle::plainLabel(m_stat.tableName, StatStyle::monospaced(12), std::nullopt, this);
    name->setObjectName(QStringLiteral("tableName"));
    layout->addWidget(name);
    layout->addStretch();
    auto *seq = StatStyle::plainLabel(QStringLiteral("Seq: ") + StatNumberFormat::groupedInteger(m_stat.seqScans),
                                      StatStyle::caption(), StatStyle::orange(), this);
    seq->setObjectName(QStringLiteral("seqScans"));
    layout->addWidget(seq);
    auto *idx = StatStyle::plainLabel(QStringLiteral("Idx: ") + StatNumberFormat::groupedInteger(m_stat.indexScans),
                                      StatStyle::caption(), StatStyle::secondary(palette()), this);
    idx->setObjectName(QStringLiteral("indexScans"));
    layout->addWidget(idx);
    // The bar's ratio comes from seqRatio: 300 sequential and 100 index scans give 0.75, a
    // 45-pixel fill of the 60-pixel bar.
    m_bar = new RatioBar(m_stat.seqRatio(), StatStyle::withAlpha(StatStyle::orange(), 0.6), this);
    m_bar->setFixedWidth(60);
    layout->addWidget(m_bar);
}
