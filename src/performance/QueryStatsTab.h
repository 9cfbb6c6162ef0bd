#pragma once

#include "performance/PerformanceService.h"
#include "performance/QueryStat.h"

#include <QList>
#include <QUuid>
#include <QWidget>
#include <optional>

class QMenu;
class QSortFilterProxyModel;
class QTableView;
class QVBoxLayout;
class QueryDetailPanel;
class QueryStatsModel;

// The query statistics tab: a sortable, multi-selectable table of the
// loaded statements with a detail panel for the selected one, or the
// panels that guide setting up pg_stat_statements. It runs no statement:
// install and reset are asked of the owner through signals.
class QueryStatsTab : public QWidget {
    Q_OBJECT
public:
    QueryStatsTab(QList<QueryStat> stats, PerformanceService::StatStatementsStatus status,
                  QWidget *parent = nullptr);

    // Null unless the table is shown.
    QTableView *table() const { return m_table; }
    QueryDetailPanel *detailPanel() const { return m_detailPanel; }
    // The rows in the table's current order.
    QList<QueryStat> sortedStats() const;
    // The selected row that stands highest in the current order.
    std::optional<QueryStat> selectedStat() const;
    // The context menu of the row `id`: "Copy Query", or no item when there
    // is no row or it is not listed.
    QMenu *rowMenu(std::optional<QUuid> id, QWidget *parent);

signals:
    void installRequested();
    void resetRequested();

private:
    QWidget *makeHeaderBar(qsizetype count);
    void makeTable(QList<QueryStat> stats);
    void sortByHeader(int column);
    void showContextMenu(const QPoint &position);
    void updateDetailPanel();

    QVBoxLayout *m_layout;
    QTableView *m_table = nullptr;
    QueryStatsModel *m_model = nullptr;
    QSortFilterProxyModel *m_sorted = nullptr;
    QueryDetailPanel *m_detailPanel = nullptr;
};
