/*
 * Computes a table card's height from its column count, never below the minimum height.
 */
#include "diagram/ERNode.h"

#include <algorithm>

qreal ERNode::heightFor(qint64 columnCount)
{
    // For example, zero columns give max(60, 38) = 60, and three give 38 + 3 × 26 = 116.
    return std::max(minHeight, headerHeight + rowHeight * qreal(columnCount));
}
