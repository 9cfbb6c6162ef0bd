#pragma once

#include "performance/SeqScanStat.h"
#include "performance/TintedRow.h"

class RatioBar;

// One table with many sequential scans, with a bar of their share among
// all its scans.
class SeqScanRow : public TintedRow {
    Q_OBJECT
public:
    explicit SeqScanRow(SeqScanStat stat, QWidget *parent = nullptr);

    const SeqScanStat &stat() const { return m_stat; }
    RatioBar *ratioBar() const { return m_bar; }

private:
    SeqScanStat m_stat;
    RatioBar *m_bar;
};
