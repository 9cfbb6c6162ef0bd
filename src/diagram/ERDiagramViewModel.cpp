/*
 * Keeps one diagram's cards, foreign-key edges, zoom and pan. Construction indexes the tables by
 * name and builds an edge per foreign-key column, resolving its column rows once. It then takes
 * card positions from the preferences store or, failing that, from the grid layout, which is
 * stored at once. setNodes rebuilds the card name index and re-resolves each edge's cards, which
 * edgeEndpointsAt reads instead of searching.
 */
#include "diagram/ERDiagramViewModel.h"

#include "database/JsonFields.h"
#include "database/PreferencesWriter.h"

#include <QVariantHash>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool isFinite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// A number of the preferences store that can stand for a coordinate.
std::optional<double> finiteNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        break;
    default:
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

// Accepts a QVariantMap or a QVariantHash, copying the hash into a map so callers walk one type;
// any other value gives nothing.
std::optional<QVariantMap> dictionary(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    return std::nullopt;
}

// Names in the order of their Unicode scalar values after canonical composition.
std::vector<qsizetype> nameOrder(const QList<TableSchema> &tables)
{
    // Keys are the names in NFC as UCS-4 code points, so composed and decomposed spellings compare
    // equal and 'B' (66) sorts before 'a' (97); the stable sort keeps schema order between equal
    // names.
    std::vector<QList<uint>> keys;
    keys.reserve(tables.size());
    for (const TableSchema &table : tables)
        keys.push_back(table.name.normalized(QString::NormalizationForm_C).toUcs4());
    std::vector<qsizetype> order(tables.size());
    for (qsizetype i = 0; i < tables.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        return std::lexicographical_compare(keys[a].cbegin(), keys[a].cend(), keys[b].cbegin(),
                                            keys[b].cend());
    });
    return order;
}

} // namespace

// buildEdges finds tables through table(), so the name index must be filled before it runs.
ERDiagramViewModel::ERDiagramViewModel(DatabaseSchema schema, const QUuid &connectionId,
                                       const QString &databaseName, QObject *parent)
    : QObject(parent)
    , m_schema(std::move(schema))
    , m_layoutKey(layoutKeyFor(connectionId, databaseName))
{
    // Backwards, so that the first table of a name wins.
    m_tableIndex.reserve(m_schema.tables.size());
    // With tables a, b, a, index 2 is written first and then overwritten by 0, so a maps to 0.
    for (qsizetype i = m_schema.tables.size() - 1; i >= 0; --i)
        m_tableIndex[m_schema.tables.at(i).name] = i;
    buildEdges();
    loadLayout();
}

// Escaping '%' as well keeps keys apart: a name "x/y" gives "x%2Fy", while a name spelled "x%2Fy"
// gives "x%252Fy".
QString ERDiagramViewModel::layoutKeyFor(const QUuid &connectionId, const QString &databaseName)
{
    QString escaped;
    escaped.reserve(databaseName.size());
    for (const QChar c : databaseName) {
        if (c == QLatin1Char('%'))
            escaped += QLatin1String("%25");
        else if (c == QLatin1Char('/'))
            escaped += QLatin1String("%2F");
        else if (c == QLatin1Char('\\'))
            escaped += QLatin1String("%5C");
        else
            escaped += c;
    }
    return QLatin1String("tarnel_layout_") + JsonFields::uuidText(connectionId) + QLatin1Char('_')
           + escaped;
}

void ERDiagramViewModel::setOffset(QPointF offset)
{
    if (!isFinite(offset))
        return;
    m_offset = offset;
    emit offsetChanged();
}

void ERDiagramViewModel::setLastViewportSize(QSizeF size)
{
    // No check here; a size of (0, 0), the initial value, tells autoLayout that no viewport has
    // been seen.
    m_lastViewportSize = size;
    emit lastViewportSizeChanged();
}

// Indexed backwards like the tables, so the first card of a name wins; edge card indices are
// refreshed before nodesChanged so listeners never see stale rows.
void ERDiagramViewModel::setNodes(QList<ERNode> nodes)
{
    m_nodes = std::move(nodes);
    m_nodeIndex.clear();
    m_nodeIndex.reserve(m_nodes.size());
    for (qsizetype i = m_nodes.size() - 1; i >= 0; --i)
        m_nodeIndex.insert(m_nodes.at(i).tableName, i);
    indexEdgeNodes();
    emit nodesChanged();
}

void ERDiagramViewModel::setScale(qreal scale)
{
    m_scale = scale;
    emit scaleChanged();
}

// An edge is made for every foreign-key column, even when the referenced table or column is
// absent; its row is then -1 and its endpoints are nothing.
void ERDiagramViewModel::buildEdges()
{
    QList<EREdge> edges;
    QList<EdgeRows> rows;
    for (const TableSchema &table : m_schema.tables) {
        for (const ColumnSchema &column : table.columns) {
            if (!column.foreignKey)
                continue;
            EREdge edge{table.name, column.name, column.foreignKey->referencedTable,
                        column.foreignKey->referencedColumn};
            rows.append({columnIndex(this->table(edge.fromTable), edge.fromColumn),
                         columnIndex(this->table(edge.toTable), edge.toColumn), -1, -1});
            edges.append(std::move(edge));
        }
    }
    m_edges = std::move(edges);
    m_edgeRows = std::move(rows);
    indexEdgeNodes();
    emit edgesChanged();
}

// One entry that is not a dictionary of finite numbers discards the whole layout; an entry lacking
// x or y is only skipped. Example: {a: {x: 1, y: 2}, b: {x: 3}} gives a at (1, 2); {a: {x: "1", y:
// 2}} gives nothing.
std::optional<QHash<QString, QPointF>> ERDiagramViewModel::loadSavedPositions() const
{
    // A layout saved moments ago may not have reached the file yet.
    const auto outer = dictionary(PreferencesWriter::instance().value(m_layoutKey));
    if (!outer)
        return std::nullopt;
    QHash<QString, QPointF> positions;
    for (auto it = outer->cbegin(); it != outer->cend(); ++it) {
        const auto inner = dictionary(it.value());
        if (!inner)
            return std::nullopt;
        for (const QVariant &value : *inner) {
            if (!finiteNumber(value))
                return std::nullopt;
        }
        const auto x = inner->constFind(QStringLiteral("x"));
        const auto y = inner->constFind(QStringLiteral("y"));
        if (x == inner->cend() || y == inner->cend())
            continue;
        // Both lookups hold values: the loop above checked every value of this entry.
        positions.insert(it.key(), QPointF(*finiteNumber(*x), *finiteNumber(*y)));
    }
    if (positions.isEmpty())
        return std::nullopt;
    return positions;
}

// Tables absent from the stored layout start at (0, 0), and stored names with no table are
// ignored; unlike autoLayout, nothing is written or fitted here.
void ERDiagramViewModel::loadLayout()
{
    const auto positions = loadSavedPositions();
    if (!positions) {
        autoLayout();
        return;
    }
    QList<ERNode> nodes;
    nodes.reserve(m_schema.tables.size());
    for (const TableSchema &table : m_schema.tables)
        nodes.append({table.name, positions->value(table.name, QPointF(0, 0)), table.columns.size()});
    setNodes(std::move(nodes));
}

// Cards sharing a name write the same key, so the last one's position is stored.
void ERDiagramViewModel::saveLayout()
{
    QVariantMap layout;
    for (const ERNode &node : std::as_const(m_nodes)) {
        QVariantMap position;
        position.insert(QStringLiteral("x"), node.position.x());
        position.insert(QStringLiteral("y"), node.position.y());
        layout.insert(node.tableName, position);
    }
    // Off the interface thread, and not at all when the stored layout is
    // the same (the automatic layout of a schema opened again).
    PreferencesWriter::instance().write(m_layoutKey, layout);
    emit layoutSaved();
}

// Replaces any stored layout. The fit happens only once some viewport size has been recorded;
// fitToView itself refuses sizes that are not positive.
void ERDiagramViewModel::autoLayout()
{
    const QHash<QString, QPointF> positions = gridPositions(m_schema.tables);
    QList<ERNode> nodes;
    nodes.reserve(m_schema.tables.size());
    for (const TableSchema &table : m_schema.tables)
        nodes.append({table.name, positions.value(table.name, QPointF(0, 0)), table.columns.size()});
    setNodes(std::move(nodes));
    saveLayout();
    if (m_lastViewportSize != QSizeF(0, 0))
        fitToView(m_lastViewportSize);
}

// Uses round(√n) columns and puts each table, in name order, at the foot of the currently shortest
// column, leftmost on ties; that column then grows by the card's height plus gridRowGap. Example:
// a, b, c give round(1.73) = 2 columns; a and b start at y 0, and c goes under the shorter of
// them.
QHash<QString, QPointF> ERDiagramViewModel::gridPositions(const QList<TableSchema> &tables)
{
    QHash<QString, QPointF> positions;
    const qsizetype n = tables.size();
    if (n == 0)
        return positions;
    qsizetype columns = qsizetype(std::round(std::sqrt(double(n))));
    if (columns < 2)
        columns = 1;
    std::vector<qreal> heights(size_t(columns), 0);
    positions.reserve(n);
    for (const qsizetype index : nameOrder(tables)) {
        const TableSchema &table = tables.at(index);
        const auto lowest = std::min_element(heights.begin(), heights.end());
        const qsizetype column = lowest - heights.begin();
        positions.insert(table.name, QPointF(gridColumnStep * qreal(column), *lowest));
        *lowest += ERNode::heightFor(table.columns.size()) + gridRowGap;
    }
    return positions;
}

// Example: a 1000×800 viewport and a 440×340 box at (0, 0) give s = min(880/440, 680/340) = 2,
// capped to 1, and offset ((1000 − 440)/2, (800 − 340)/2) = (280, 230).
void ERDiagramViewModel::fitToView(QSizeF size)
{
    const qreal w = size.width();
    const qreal h = size.height();
    if (m_nodes.isEmpty() || !(w > 0) || !(h > 0))
        return;
    qreal minX = m_nodes.first().position.x();
    qreal minY = m_nodes.first().position.y();
    qreal maxX = minX;
    qreal maxY = minY;
    for (const ERNode &node : std::as_const(m_nodes)) {
        const QRectF rect = node.rect();
        minX = std::min(minX, rect.left());
        minY = std::min(minY, rect.top());
        maxX = std::max(maxX, rect.right());
        maxY = std::max(maxY, rect.bottom());
    }
    const qreal boxW = maxX - minX;
    const qreal boxH = maxY - minY;
    // A viewport narrower than twice fitMargin gives a negative s and so minScale; a box with no
    // width gives an infinite quotient that the caps bound.
    qreal s = std::min((w - 2 * fitMargin) / boxW, (h - 2 * fitMargin) / boxH);
    if (s > 1)
        s = 1;
    if (s < minScale)
        s = minScale;
    const QPointF offset((w - boxW * s) / 2 - minX * s, (h - boxH * s) / 2 - minY * s);
    // Coordinates near the limits of double overflow here; keep the last good view.
    if (!std::isfinite(s) || !isFinite(offset))
        return;
    setScale(s);
    setOffset(offset);
}

// Example: scale 1, offset (0, 0), anchor (100, 0) and factor 2 give offset (−100, 0), so diagram
// point (100, 0) still shows at 200 − 100 = 100.
void ERDiagramViewModel::zoom(qreal factor, QPointF anchor)
{
    if (!std::isfinite(factor) || !isFinite(anchor))
        return;
    const qreal scaled = std::max(std::min(m_scale * factor, maxScale), minScale);
    if (scaled == m_scale)
        return;
    const qreal r = scaled / m_scale;
    const QPointF offset(r * (m_offset.x() - anchor.x()) + anchor.x(),
                         r * (m_offset.y() - anchor.y()) + anchor.y());
    if (!isFinite(offset))
        return;
    setOffset(offset);
    setScale(scaled);
}

// Moves only the first card of the name and does not store the layout; edge card indices stay
// valid because only a position changes.
void ERDiagramViewModel::moveNode(const QString &tableName, QPointF position)
{
    if (!isFinite(position))
        return;
    const qsizetype index = nodeIndex(tableName);
    if (index < 0)
        return;
    m_nodes[index].position = position;
    emit nodesChanged();
}

qsizetype ERDiagramViewModel::nodeIndex(const QString &tableName) const
{
    return m_nodeIndex.value(tableName, -1);
}

const TableSchema *ERDiagramViewModel::table(const QString &name) const
{
    const qsizetype index = m_tableIndex.value(name, -1);
    return index < 0 ? nullptr : &m_schema.tables.at(index);
}

qsizetype ERDiagramViewModel::columnIndex(const TableSchema *table, const QString &column)
{
    if (!table)
        return -1;
    for (qsizetype i = 0; i < table->columns.size(); ++i) {
        if (table->columns.at(i).name == column)
            return i;
    }
    return -1;
}

void ERDiagramViewModel::indexEdgeNodes()
{
    for (qsizetype i = 0; i < m_edges.size(); ++i) {
        m_edgeRows[i].fromNode = nodeIndex(m_edges.at(i).fromTable);
        m_edgeRows[i].toNode = nodeIndex(m_edges.at(i).toTable);
    }
}

std::optional<ERDiagramViewModel::Endpoints> ERDiagramViewModel::edgeEndpoints(const EREdge &edge) const
{
    return endpoints(nodeIndex(edge.fromTable), columnIndex(table(edge.fromTable), edge.fromColumn),
                     nodeIndex(edge.toTable), columnIndex(table(edge.toTable), edge.toColumn));
}

std::optional<ERDiagramViewModel::Endpoints> ERDiagramViewModel::edgeEndpointsAt(qsizetype index) const
{
    if (index < 0 || index >= m_edges.size())
        return std::nullopt;
    const EdgeRows &rows = m_edgeRows.at(index);
    return endpoints(rows.fromNode, rows.fromIndex, rows.toNode, rows.toIndex);
}

// Anchors sit at the vertical middle of the column's row below the header, on the facing sides:
// from's right edge and to's left when from is not right of to, else the reverse.
std::optional<ERDiagramViewModel::Endpoints>
ERDiagramViewModel::endpoints(qsizetype fromNode, qsizetype fromIndex, qsizetype toNode, qsizetype toIndex) const
{
    if (fromNode < 0 || toNode < 0 || fromIndex < 0 || toIndex < 0)
        return std::nullopt;
    const QPointF from = m_nodes.at(fromNode).position;
    const QPointF to = m_nodes.at(toNode).position;
    const qreal middle = ERNode::rowHeight / 2;
    const qreal yFrom = from.y() + ERNode::headerHeight + ERNode::rowHeight * qreal(fromIndex) + middle;
    const qreal yTo = to.y() + ERNode::headerHeight + ERNode::rowHeight * qreal(toIndex) + middle;
    if (from.x() <= to.x())
        return Endpoints{QPointF(from.x() + ERNode::width, yFrom), QPointF(to.x(), yTo)};
    return Endpoints{QPointF(from.x(), yFrom), QPointF(to.x() + ERNode::width, yTo)};
}
