#pragma once

#include "performance/TableStat.h"

#include <QAbstractTableModel>
#include <QList>

// The rows of the table statistics tab, in list order. Relative dates are
// written against the clock when a cell is asked for.
class TableStatsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { tableColumn, sizeColumn, liveRowsColumn, deadRowsColumn, lastVacuumColumn, lastAnalyzeColumn,
                  columnTotal };
    // The bloat note under a table's name, or nothing.
    static constexpr int bloatNoteRole = Qt::UserRole + 1;

    explicit TableStatsModel(QList<TableStat> stats, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<TableStat> m_stats;
};
