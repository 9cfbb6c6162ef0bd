/*
 * Computes the sequential share of scans, returning 0 when there were none.
 */
#include "performance/SeqScanStat.h"

double SeqScanStat::seqRatio() const
{
    const double total = double(seqScans) + double(indexScans);
    return total >= 1 ? double(seqScans) / total : 0.0;
}
