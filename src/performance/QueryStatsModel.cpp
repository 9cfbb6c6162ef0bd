/*
 * Serves query statistics to a table view: display text, fonts, alignment, colour and a raw sort
 * key for each cell, plus each row's id. The shortened statement texts, and whether each one needs
 * shaping, are worked out once in the constructor, and the three fonts are members, so data() only
 * looks values up. Rows keep their original order, and a proxy reading sortKeyRole does the
 * sorting.
 */
#include "performance/QueryStatsModel.h"

#include "performance/QueryText.h"
#include "performance/StatNumberFormat.h"
#include "performance/StatStyle.h"

#include <QGuiApplication>

QueryStatsModel::QueryStatsModel(QList<QueryStat> stats, QObject *parent)
    : QAbstractTableModel(parent), m_stats(std::move(stats))
{
    m_cellTexts.reserve(m_stats.size());
    m_cellNeedsShaping.reserve(m_stats.size());
    for (const QueryStat &stat : m_stats) {
        // Each statement is cut to a cell text with a limit of 2, matching the two-line row. This
        // is done once here, not on every paint.
        m_cellTexts.append(QueryText::cellText(stat.query, 2));
        // The flag is computed from the shortened text, not the full query, and data() uses it to
        // pick the shaped or unshaped font.
        m_cellNeedsShaping.append(StatStyle::needsShaping(m_cellTexts.constLast()));
    }
}

int QueryStatsModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_stats.size());
}

int QueryStatsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columnTotal);
}

QVariant QueryStatsModel::display(const QueryStat &stat, int column) const
{
    switch (column) {
    case callsColumn: return StatNumberFormat::groupedInteger(stat.calls);
    case meanTimeColumn: return stat.meanTimeText();
    case totalTimeColumn: return stat.totalTimeText();
    case rowsColumn: return StatNumberFormat::groupedInteger(stat.rows);
    case cacheHitColumn:
        if (!stat.hitPercent)
            return QStringLiteral("\u2014");
        return StatNumberFormat::localizedFixed(*stat.hitPercent, 1) + QLatin1Char('%');
    default: return QVariant();
    }
}

QVariant QueryStatsModel::data(const QModelIndex &index, int role) const
{
    // An index past the end of the list returns an empty value.
    if (!index.isValid() || index.row() >= m_stats.size())
        return QVariant();
    const QueryStat &stat = m_stats[index.row()];
    const int column = index.column();
    // True only for a cache-hit cell with no percentage. Such cells get the default font and the
    // tertiary colour.
    const bool absentHit = column == cacheHitColumn && !stat.hitPercent;
    switch (role) {
    case Qt::DisplayRole:
        if (column == queryColumn)
            return m_cellTexts[index.row()];
        return display(stat, column);
    case Qt::ToolTipRole:
        // No cell has a tooltip, including the shortened statement.
        return QVariant();
    case Qt::FontRole:
        if (absentHit)
            return QVariant();
        if (column == queryColumn)
            return m_cellNeedsShaping[index.row()] ? m_queryFont : m_plainQueryFont;
        return m_figureFont;
    case Qt::TextAlignmentRole:
        if (column == queryColumn)
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (absentHit)
            return StatStyle::tertiary(QGuiApplication::palette());
        // A rate below 90% is drawn red: 89.9 is red and 90.0 is not. The dereference runs only
        // when a value is present, because absentHit returned earlier.
        if (column == cacheHitColumn && *stat.hitPercent < 90.0)
            return StatStyle::red();
        return QVariant();
    // Raw numbers and the full query, so the proxy orders 999 before 1,000 instead of comparing
    // formatted strings. The cache-hit column falls to the default and has no key.
    case sortKeyRole:
        switch (column) {
        case queryColumn: return stat.query;
        case callsColumn: return stat.calls;
        case meanTimeColumn: return stat.meanTimeMs;
        case totalTimeColumn: return stat.totalTimeMs;
        case rowsColumn: return stat.rows;
        default: return QVariant();
        }
    case idRole:
        return stat.id;
    default:
        return QVariant();
    }
}

QVariant QueryStatsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and roles other than display go to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case queryColumn: return QStringLiteral("Query");
    case callsColumn: return QStringLiteral("Calls");
    case meanTimeColumn: return QStringLiteral("Mean Time");
    case totalTimeColumn: return QStringLiteral("Total Time");
    case rowsColumn: return QStringLiteral("Rows");
    case cacheHitColumn: return QStringLiteral("Cache Hit");
    default: return QVariant();
    }
}
