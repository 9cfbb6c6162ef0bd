#include "diagram/ERScene.h"

#include "diagram/CanvasGridBackground.h"
#include "diagram/EREdgeLayer.h"
#include "diagram/ERNodeView.h"
#include "ui/ThemeColors.h"

#include <QPainter>

#include <algorithm>
#include <limits>

ERScene::ERScene(const ERDiagramViewModel &model, QColor accent)
    : m_schema(model.schema())
    , m_accent(accent)
{
    // The first table of each name, as the model finds them.
    QHash<QString, const TableSchema *> first;
    for (auto table = m_schema.tables.crbegin(); table != m_schema.tables.crend(); ++table)
        first.insert(table->name, &*table);
    m_cards.reserve(size_t(model.nodes().size()));
    for (const ERNode &node : model.nodes()) {
        const TableSchema *table = first.value(node.tableName, nullptr);
        if (table)
            m_cards.push_back({node.rect(), table});
    }
    m_endpoints.reserve(size_t(model.edges().size()));
    for (qsizetype i = 0; i < model.edges().size(); ++i)
        m_endpoints.push_back(model.edgeEndpointsAt(i));

    const qreal none = std::numeric_limits<qreal>::quiet_NaN();
    std::vector<std::pair<qreal, qreal>> extents;
    extents.reserve(m_cards.size());
    for (const Card &card : m_cards)
        extents.emplace_back(card.node.top(), card.node.bottom());
    m_cardRows = ERRowIndex(extents);
    // A curve stays between the heights of its ends: its control points
    // lie level with them.
    extents.clear();
    for (const auto &ends : m_endpoints) {
        if (ends)
            extents.emplace_back(std::min(ends->first.y(), ends->second.y()),
                                 std::max(ends->first.y(), ends->second.y()));
        else
            extents.emplace_back(none, none);
    }
    m_edgeRows = ERRowIndex(extents);
}

void ERScene::paint(QPainter &painter, qreal s, QPointF offset, const QRectF &area, EREdgeLayer &edges,
                    CanvasGridBackground &grid) const
{
    painter.fillRect(area, ThemeColors::canvasBackground());
    grid.drawDots(painter, area, s, offset);
    // Only the cards and edges that reach the area's rows (a point more,
    // for rounding) are tested further.
    thread_local std::vector<int> near;
    struct Placed {
        const TableSchema *table;
        QRectF card;
    };
    thread_local std::vector<Placed> cards;
    thread_local std::vector<QRectF> covered;
    const qreal overhang = (ERNodeView::shadowRadius + ERNodeView::shadowDrop) * s + 2;
    const QRectF reach = area.adjusted(-overhang, -overhang, overhang, overhang);
    near.clear();
    cards.clear();
    covered.clear();
    m_cardRows.collect((reach.top() - 1 - offset.y()) / s, (reach.bottom() + 1 - offset.y()) / s, near);
    // Within its rounded corners (and a point more, as a card lands within
    // a fraction of a pixel) a card is opaque: edges drawn there are hidden.
    const qreal inset = ERNodeView::cornerRadius * s + 1;
    for (const int index : near) {
        const Card &card = m_cards[size_t(index)];
        // The node's rectangle holds its card; test it before building the card.
        const QRectF nodeRect(offset + card.node.topLeft() * s, card.node.size() * s);
        if (!nodeRect.intersects(reach))
            continue;
        const QSizeF size = ERNodeView(*card.table, s, m_accent).size();
        const QRectF placed(nodeRect.center() - QPointF(size.width() / 2, size.height() / 2), size);
        cards.push_back({card.table, placed});
        const QRectF inside = placed.adjusted(inset, inset, -inset, -inset);
        if (inside.isValid() && inside.intersects(area))
            covered.push_back(inside);
    }

    const qreal edgeReach = EREdgeLayer::dotDiameter / 2 + EREdgeLayer::lineWidth + 1;
    near.clear();
    m_edgeRows.collect((area.top() - edgeReach - offset.y()) / s, (area.bottom() + edgeReach - offset.y()) / s, near);
    edges.drawEdges(painter, m_endpoints, s, offset, area, m_accent, &near, &covered);
    for (const Placed &card : cards)
        ERNodeView(*card.table, s, m_accent).paint(painter, card.card.topLeft(), area);
}
