#pragma once

#include "performance/QueryStat.h"
#include "performance/StatStyle.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QList>

// The rows of the query statistics table, in the order the service
// returned them; a sort proxy orders them by `sortKeyRole`.
class QueryStatsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { queryColumn, callsColumn, meanTimeColumn, totalTimeColumn, rowsColumn, cacheHitColumn, columnTotal };
    // The value a column sorts by; absent for the cache-hit column.
    static constexpr int sortKeyRole = Qt::UserRole + 1;
    static constexpr int idRole = Qt::UserRole + 2;

    explicit QueryStatsModel(QList<QueryStat> stats, QObject *parent = nullptr);

    const QList<QueryStat> &stats() const { return m_stats; }
    static bool isSortable(int column) { return column != cacheHitColumn; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVariant display(const QueryStat &stat, int column) const;

    QList<QueryStat> m_stats;
    QList<QString> m_cellTexts; // the shortened statement texts, made once
    QList<bool> m_cellNeedsShaping;
    // Made once: a font made anew for every cell is looked up anew.
    QFont m_queryFont = StatStyle::monospaced(11);
    QFont m_plainQueryFont = StatStyle::monospacedUnshaped(11);
    QFont m_figureFont = StatStyle::monospacedUnshaped(12);
};
