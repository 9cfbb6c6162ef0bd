/*
 * Joins both table.column pairs with an arrow to make an edge's id text.
 */
#include "diagram/EREdge.h"

QString EREdge::id() const
{
    return fromTable + QLatin1Char('.') + fromColumn + QChar(0x2192) + toTable + QLatin1Char('.')
           + toColumn;
}
