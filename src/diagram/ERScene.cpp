#include "diagram/ERScene.h"

#include "diagram/CanvasGridBackground.h"
#include "diagram/EREdgeLayer.h"
#include "diagram/ERNodeView.h"
#include "ui/ThemeColors.h"

#include <QPainter>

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
}

void ERScene::paint(QPainter &painter, qreal s, QPointF offset, const QRectF &area, EREdgeLayer &edges,
                    CanvasGridBackground &grid) const
{
    painter.fillRect(area, ThemeColors::canvasBackground());
    grid.drawDots(painter, QSizeF(area.right(), area.bottom()), s, offset);
    edges.drawEdges(painter, m_endpoints, s, offset, area, m_accent);
    const qreal overhang = (ERNodeView::shadowRadius + ERNodeView::shadowDrop) * s + 2;
    const QRectF reach = area.adjusted(-overhang, -overhang, overhang, overhang);
    for (const Card &card : m_cards) {
        // The node's rectangle holds its card; test it before building the card.
        const QRectF nodeRect(offset + card.node.topLeft() * s, card.node.size() * s);
        if (!nodeRect.intersects(reach))
            continue;
        const ERNodeView view(*card.table, s, m_accent);
        const QSizeF size = view.size();
        view.paint(painter, nodeRect.center() - QPointF(size.width() / 2, size.height() / 2), area);
    }
}
