#pragma once

#include "database/DatabaseSchema.h"
#include "diagram/ERDiagramViewModel.h"
#include "diagram/ERRowIndex.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

class CanvasGridBackground;
class EREdgeLayer;
class QPainter;

// What the canvas draws, copied out of the model so that it can be drawn on
// any thread: each node's rectangle with its table, each edge's endpoints and
// the accent colour. Built on the interface thread whenever the model changes;
// never changed afterwards.
class ERScene {
public:
    using Endpoints = ERDiagramViewModel::Endpoints;

    ERScene(const ERDiagramViewModel &model, QColor accent);
    ERScene(const ERScene &) = delete;
    ERScene &operator=(const ERScene &) = delete;

    // Draws background, dot grid, edges and cards into `area` with the
    // diagram at `scale` and `offset`. The edge layer and the grid keep
    // pictures between calls: one of each per thread.
    void paint(QPainter &painter, qreal scale, QPointF offset, const QRectF &area, EREdgeLayer &edges,
               CanvasGridBackground &grid) const;

    const std::vector<std::optional<Endpoints>> &endpoints() const { return m_endpoints; }
    QColor accent() const { return m_accent; }

private:
    struct Card {
        QRectF node; // diagram coordinates
        const TableSchema *table;
    };

    const DatabaseSchema m_schema; // the cards point into its tables
    std::vector<Card> m_cards;
    std::vector<std::optional<Endpoints>> m_endpoints; // by edge index
    ERRowIndex m_cardRows; // by index into m_cards
    ERRowIndex m_edgeRows; // by edge index
    QColor m_accent;
};
