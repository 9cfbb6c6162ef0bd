#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Items of the diagram (cards, edges) by the horizontal strips of the
// diagram that their vertical extent reaches, so that drawing a band of the
// view visits the items near it rather than all of them. Built once for a
// scene; read from any thread.
class ERRowIndex {
public:
    static constexpr qreal minStripHeight = 128; // diagram units
    static constexpr int maxStrips = 4096;

    // The vertical extent (top, bottom) of each item, in diagram units; an
    // item without one (not finite) is never visited.
    explicit ERRowIndex(const std::vector<std::pair<qreal, qreal>> &extents = {});

    // Appends to `items`, in ascending order and once each, every item whose
    // extent reaches into [top, bottom].
    void collect(qreal top, qreal bottom, std::vector<int> &items) const;

private:
    int stripOf(qreal y) const;

    qreal m_origin = 0;
    qreal m_stripHeight = minStripHeight;
    std::vector<int> m_starts; // where each strip's items begin in m_items; one more than strips
    std::vector<int> m_items;
    std::vector<std::pair<qreal, qreal>> m_extents;
};
