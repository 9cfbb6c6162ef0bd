#pragma once

#include "database/DatabaseSchema.h"
#include "diagram/EREdge.h"
#include "diagram/ERNode.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QUuid>
#include <optional>
#include <utility>

// The state of one schema diagram: a node per table, an edge per foreign-key
// column, the zoom and pan shared by everything drawn, the automatic grid
// layout and the layout stored per saved connection and database.
//
// A diagram point p is shown in the viewport at p × scale + offset. Scale and
// offset are always finite: operations whose inputs or results are not finite
// change nothing.
class ERDiagramViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr qreal minScale = 0.15;
    static constexpr qreal maxScale = 3.0;
    // Horizontal step of the grid layout: a node's width plus a gap.
    static constexpr qreal gridColumnStep = ERNode::width + 60;
    static constexpr qreal gridRowGap = 40;
    // Room left around the diagram by fitToView on every side.
    static constexpr qreal fitMargin = 60;

    using Endpoints = std::pair<QPointF, QPointF>;

    ERDiagramViewModel(DatabaseSchema schema, const QUuid &connectionId, const QString &databaseName,
                       QObject *parent = nullptr);

    // "tarnel_layout_<CONNECTION-ID>_<database>", where '%', '/' and '\' in
    // the database name are written as %25, %2F and %5C (the preferences
    // store reads '/' and '\' as group separators); other names stay as they are.
    static QString layoutKeyFor(const QUuid &connectionId, const QString &databaseName);

    const QList<ERNode> &nodes() const { return m_nodes; }
    const QList<EREdge> &edges() const { return m_edges; }
    qreal scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    // Pans; a non-finite offset is ignored.
    void setOffset(QPointF offset);
    const DatabaseSchema &schema() const { return m_schema; }
    const QString &layoutKey() const { return m_layoutKey; }
    QSizeF lastViewportSize() const { return m_lastViewportSize; }
    void setLastViewportSize(QSizeF size);

    void buildEdges();
    // Nodes from the stored layout, or the automatic layout when none is usable.
    void loadLayout();
    // Table name → stored position, or nothing when no usable layout is stored.
    std::optional<QHash<QString, QPointF>> loadSavedPositions() const;
    void saveLayout();
    // Grid layout of every table, stored, and fitted into the last viewport size.
    void autoLayout();
    static QHash<QString, QPointF> gridPositions(const QList<TableSchema> &tables);
    void fitToView(QSizeF size);
    // Zooms about a viewport point, keeping the diagram point under it in place.
    void zoom(qreal factor, QPointF anchor);
    void moveNode(const QString &tableName, QPointF position);
    // The anchors of an edge on its two cards in diagram coordinates, or
    // nothing when a table, node or column of the edge is missing.
    std::optional<Endpoints> edgeEndpoints(const EREdge &edge) const;
    // The same for edges().at(index), without searching the columns.
    std::optional<Endpoints> edgeEndpointsAt(qsizetype index) const;

    // The first table of the schema with that name, or nullptr.
    const TableSchema *table(const QString &name) const;

signals:
    void nodesChanged();
    void edgesChanged();
    void scaleChanged();
    void offsetChanged();
    void lastViewportSizeChanged();
    // After every write of the stored layout.
    void layoutSaved();

private:
    struct EdgeRows {
        qsizetype fromIndex = -1; // column rows
        qsizetype toIndex = -1;
        qsizetype fromNode = -1; // first node of each table, -1 for none
        qsizetype toNode = -1;
    };

    void setNodes(QList<ERNode> nodes);
    void setScale(qreal scale);
    qsizetype nodeIndex(const QString &tableName) const;
    std::optional<Endpoints> endpoints(qsizetype fromNode, qsizetype fromIndex, qsizetype toNode,
                                       qsizetype toIndex) const;
    void indexEdgeNodes();
    static qsizetype columnIndex(const TableSchema *table, const QString &column);

    QList<ERNode> m_nodes;
    QList<EREdge> m_edges;
    qreal m_scale = 1;
    QPointF m_offset;
    DatabaseSchema m_schema;
    QString m_layoutKey;
    QSizeF m_lastViewportSize{0, 0};

    QHash<QString, qsizetype> m_tableIndex; // first table of each name
    QHash<QString, qsizetype> m_nodeIndex;  // first node of each name
    QList<EdgeRows> m_edgeRows;             // parallel to m_edges
};
