/*
 * Presents a list of TableStat as a flat six-column table. data computes each cell on request: the
 * display text (byte sizes, grouped counts, relative dates), the bloat note of the name cell,
 * fonts, alignment and warning colours. The relative dates and needsVacuum read the current time
 * on every call, so cells can change without the list changing. headerData names only the
 * horizontal sections.
 */
#include "performance/TableStatsModel.h"

#include "performance/ByteSizeFormat.h"
#include "performance/RelativeDateFormat.h"
#include "performance/StatNumberFormat.h"
#include "performance/StatStyle.h"

#include <QGuiApplication>

TableStatsModel::TableStatsModel(QList<TableStat> stats, QObject *parent)
    : QAbstractTableModel(parent), m_stats(std::move(stats))
{
}

int TableStatsModel::rowCount(const QModelIndex &parent) const
{
    // No index has children, so the model is a flat table.
    return parent.isValid() ? 0 : int(m_stats.size());
}

int TableStatsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columnTotal);
}

QVariant TableStatsModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end of the list get an empty QVariant for every role.
    if (!index.isValid() || index.row() >= m_stats.size())
        return QVariant();
    const TableStat &stat = m_stats[index.row()];
    const int column = index.column();
    // A date is set only for the two date columns. Every other column gets nullopt.
    const std::optional<QDateTime> date = column == lastVacuumColumn    ? stat.lastVacuum
                                          : column == lastAnalyzeColumn ? stat.lastAnalyze
                                                                        : std::nullopt;
    // Kept apart from date: a date column whose value is absent still takes the date font and
    // colours.
    const bool isDate = column == lastVacuumColumn || column == lastAnalyzeColumn;
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case tableColumn: return stat.tableName;
        case sizeColumn: return ByteSizeFormat::fileSize(stat.totalSizeBytes);
        case liveRowsColumn: return StatNumberFormat::groupedInteger(stat.liveRows);
        case deadRowsColumn: return StatNumberFormat::groupedInteger(stat.deadRows);
        default:
            // This branch covers the two date columns, where a missing date reads "Never".
            return date ? RelativeDateFormat::shortText(*date) : QStringLiteral("Never");
        }
    case bloatNoteRole:
        // The note is given only on the name column, where TableNameDelegate draws it under the
        // name.
        if (column == tableColumn && stat.hasHighBloat())
            return QStringLiteral("High bloat \u2013 consider VACUUM");
        return QVariant();
    case Qt::FontRole:
        return isDate ? StatStyle::system(11) : StatStyle::monospaced(12);
    case Qt::TextAlignmentRole:
        if (column == tableColumn)
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // The first match wins. High bloat colours dead rows orange, and a missing date is red, so
        // a never-vacuumed table shows red rather than orange. A stale vacuum is orange, other
        // dates are secondary, and all remaining cells keep the default colour.
        if (column == deadRowsColumn && stat.hasHighBloat())
            return StatStyle::orange();
        if (isDate && !date)
            return StatStyle::red();
        // needsVacuum() here compares against the current UTC time.
        if (column == lastVacuumColumn && stat.needsVacuum())
            return StatStyle::orange();
        if (isDate)
            return StatStyle::secondary(QGuiApplication::palette());
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant TableStatsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and roles other than display go to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case tableColumn: return QStringLiteral("Table");
    case sizeColumn: return QStringLiteral("Size");
    case liveRowsColumn: return QStringLiteral("Live Rows");
    case deadRowsColumn: return QStringLiteral("Dead Rows");
    case lastVacuumColumn: return QStringLiteral("Last Vacuum");
    case lastAnalyzeColumn: return QStringLiteral("Last Analyze");
    default: return QVariant();
    }
}
