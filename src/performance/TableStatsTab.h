#pragma once

#include "performance/TableStat.h"

#include <QList>
#include <QWidget>

class StatsTableView;

// The table statistics tab: size, live and dead rows, a bloat note and the
// last maintenance of every user table, in list order. Display only.
class TableStatsTab : public QWidget {
    Q_OBJECT
public:
    explicit TableStatsTab(QList<TableStat> stats, QWidget *parent = nullptr);

    // Null when the list is empty.
    StatsTableView *table() const { return m_table; }

private:
    StatsTableView *m_table = nullptr;
};
