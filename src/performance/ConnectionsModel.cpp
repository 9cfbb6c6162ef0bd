/*
 * Presents the active connections as a table model. setConnections resets the model and rebuilds
 * two caches that run alongside the list row for row: the query's cell text, and whether that text
 * needs shaping. data() can therefore read both by row index. data() answers display, font,
 * alignment, colour and accessibility roles per column, and pidRole gives the server process id
 * for any column.
 */
#include "performance/ConnectionsModel.h"

#include "performance/QueryText.h"
#include "performance/StatStyle.h"

#include <QGuiApplication>

ConnectionsModel::ConnectionsModel(QList<ActiveConnection> connections, QObject *parent)
    : QAbstractTableModel(parent)
{
    // Goes through setConnections so the caches are built the same way as on later updates.
    setConnections(std::move(connections));
}

void ConnectionsModel::setConnections(QList<ActiveConnection> connections)
{
    // The list and both caches change inside one reset, so no view sees a row count that differs
    // from the caches.
    beginResetModel();
    m_connections = std::move(connections);
    m_queryTexts.clear();
    m_queryNeedsShaping.clear();
    for (const ActiveConnection &connection : m_connections) {
        // The query's cell text is made once per row here rather than on every data() call.
        m_queryTexts.append(QueryText::cellText(connection.query, 1));
        // constLast is the text appended just above, so the flag stays at the same row.
        m_queryNeedsShaping.append(StatStyle::needsShaping(m_queryTexts.constLast()));
    }
    endResetModel();
}

int ConnectionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_connections.size());
}

int ConnectionsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columnTotal);
}

QVariant ConnectionsModel::data(const QModelIndex &index, int role) const
{
    // Rows past the list answer nothing.
    if (!index.isValid() || index.row() >= m_connections.size())
        return QVariant();
    const ActiveConnection &connection = m_connections[index.row()];
    const int column = index.column();
    // Formatted only where it is shown: the view asks every cell for a
    // dozen roles on each paint.
    const auto duration = [&connection, column] {
        return column == durationColumn ? connection.durationText() : std::nullopt;
    };
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case pidColumn: return QString::number(connection.id);
        case userColumn: return connection.user;
        case stateColumn: return connection.state;
        // Without a start time the cell shows a dash.
        case durationColumn: return duration().value_or(QStringLiteral("\u2014"));
        case queryColumn: return m_queryTexts[index.row()];
        default: return QVariant();
        }
    case Qt::FontRole:
        switch (column) {
        case pidColumn: return m_fonts.figures;
        case userColumn: return m_fonts.system12;
        case stateColumn: return m_fonts.system11;
        // Only a real duration uses the figures font; the dash falls back to the view's font.
        case durationColumn: return connection.durationSeconds ? QVariant(m_fonts.figures) : QVariant();
        // The shaping flag cached in setConnections picks the query font without examining the
        // text again.
        case queryColumn: return m_queryNeedsShaping[index.row()] ? m_fonts.query : m_fonts.plainQuery;
        default: return QVariant();
        }
    case Qt::TextAlignmentRole:
        if (column == durationColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (column == stateColumn)
            return connection.state == QLatin1String("active") ? StatStyle::green()
                                                                : StatStyle::secondary(QGuiApplication::palette());
        if (column == durationColumn) {
            // A connection without a duration is dimmed further. Over 30 seconds turns orange:
            // 30.5 is orange, while exactly 30.0 keeps the default colour.
            if (!connection.durationSeconds)
                return StatStyle::tertiary(QGuiApplication::palette());
            if (connection.durationSeconds && *connection.durationSeconds > 30.0)
                return StatStyle::orange();
        }
        return QVariant();
    case Qt::AccessibleTextRole:
        // The actions cell is drawn, not written: name its two buttons.
        if (column == actionsColumn)
            return QStringLiteral("Cancel, Kill");
        return QVariant();
    case Qt::AccessibleDescriptionRole:
        if (column == actionsColumn)
            return QStringLiteral("Cancel query (pg_cancel_backend); Terminate connection (pg_terminate_backend). "
                                  "Space or Return presses the focused button, Right and Left move between them.");
        return QVariant();
    // Answered for every column, so any cell of a row can tell which process it belongs to.
    case pidRole:
        return connection.id;
    default:
        return QVariant();
    }
}

QVariant ConnectionsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and any role other than display are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case pidColumn: return QStringLiteral("PID");
    case userColumn: return QStringLiteral("User");
    case stateColumn: return QStringLiteral("State");
    case durationColumn: return QStringLiteral("Duration");
    case queryColumn: return QStringLiteral("Query");
    default: return QString();
    }
}
