#pragma once

#include <QTableView>

// A read-only table of statistics: no grid, no row header, fixed-width
// figure columns and stretching text columns.
class StatsTableView : public QTableView {
    Q_OBJECT
public:
    explicit StatsTableView(QWidget *parent = nullptr);

    // `widths`: one entry per column; a negative entry -w makes a column
    // that stretches and is at least w wide, a positive one a fixed width.
    void setColumnWidths(const QList<int> &widths);
};
