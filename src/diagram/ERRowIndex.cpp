/*
 * Buckets item indexes by horizontal strips of equal height so that a vertical range query visits
 * only nearby items. The constructor sizes the strips from the usable extents' overall span, then
 * counting-sorts indexes into one flat array, with m_starts giving each strip's slice. collect
 * walks the strips from top to bottom, keeps each item once and only if it truly overlaps, then
 * sorts what it appended.
 */
#include "diagram/ERRowIndex.h"

namespace {

bool usable(const std::pair<qreal, qreal> &extent)
{
    return std::isfinite(extent.first) && std::isfinite(extent.second) && extent.first <= extent.second;
}

} // namespace

ERRowIndex::ERRowIndex(const std::vector<std::pair<qreal, qreal>> &extents)
    : m_extents(extents)
{
    qreal top = 0;
    qreal bottom = 0;
    bool any = false;
    for (const auto &extent : extents) {
        if (!usable(extent))
            continue;
        top = any ? std::min(top, extent.first) : extent.first;
        bottom = any ? std::max(bottom, extent.second) : extent.second;
        any = true;
    }
    if (!any) {
        // With no usable extent there are zero strips, so collect returns at once.
        m_starts = {0};
        return;
    }
    m_origin = top;
    // For extents spanning 0 to 1000, 1000/4095 is below 128, so strips are 128 high and
    // stripOf(1000)=7 gives 8 strips.
    m_stripHeight = std::max(minStripHeight, (bottom - top) / (maxStrips - 1));
    const int strips = stripOf(bottom) + 1;
    // Counted first, then filled: one array for all strips.
    m_starts.assign(size_t(strips) + 1, 0);
    for (const auto &extent : extents) {
        if (!usable(extent))
            continue;
        for (int strip = stripOf(extent.first); strip <= stripOf(extent.second); ++strip)
            ++m_starts[size_t(strip) + 1];
    }
    // The prefix sum turns the per-strip counts into start offsets.
    for (size_t strip = 1; strip < m_starts.size(); ++strip)
        m_starts[strip] += m_starts[strip - 1];
    m_items.resize(size_t(m_starts.back()));
    // Next write slot for each strip, starting at its offset.
    std::vector<int> filled(m_starts.begin(), m_starts.end() - 1);
    for (size_t item = 0; item < extents.size(); ++item) {
        if (!usable(extents[item]))
            continue;
        for (int strip = stripOf(extents[item].first); strip <= stripOf(extents[item].second); ++strip)
            m_items[size_t(filled[size_t(strip)]++)] = int(item);
    }
}

int ERRowIndex::stripOf(qreal y) const
{
    const qreal strip = std::floor((y - m_origin) / m_stripHeight);
    // While the constructor runs, m_starts is empty, so last is -2 and only the maxStrips clamp
    // applies.
    const int last = int(m_starts.size()) - 2;
    // Negative and NaN positions both map to strip 0.
    if (!(strip > 0))
        return 0;
    if (last >= 0 && strip > qreal(last))
        return last;
    return strip < qreal(maxStrips) ? int(strip) : maxStrips - 1;
}

void ERRowIndex::collect(qreal top, qreal bottom, std::vector<int> &items) const
{
    const int strips = int(m_starts.size()) - 1;
    if (strips <= 0 || !(top <= bottom))
        return;
    if (bottom < m_origin || top > m_origin + m_stripHeight * strips)
        return;
    const int first = stripOf(top);
    const int last = stripOf(bottom);
    const size_t from = items.size();
    for (int strip = first; strip <= last; ++strip) {
        for (int at = m_starts[size_t(strip)]; at < m_starts[size_t(strip) + 1]; ++at) {
            const int item = m_items[size_t(at)];
            // An item that spans several strips is taken in the first one asked.
            if (std::max(stripOf(m_extents[size_t(item)].first), first) != strip)
                continue;
            const auto &extent = m_extents[size_t(item)];
            if (extent.second >= top && extent.first <= bottom)
                items.push_back(item);
        }
    }
    // Only the newly appended part is sorted; earlier contents of items stay as they were.
    std::sort(items.begin() + qsizetype(from), items.end());
}
