#pragma once

#include <QTableView>

// A read-only table of statistics: no grid, no row header, figure columns
// the user can widen and stretching text columns. A cell whose text is cut
// shows it whole in its tooltip.
class StatsTableView : public QTableView {
    Q_OBJECT
public:
    explicit StatsTableView(QWidget *parent = nullptr);

    // `widths`: one entry per column; a negative entry -w makes a column
    // that stretches and is at least w wide, a positive one a column of that
    // width which the user may resize.
    void setColumnWidths(const QList<int> &widths);

    // Widens `column` (never narrows it) to what its header and the widest
    // text of its rows need, but not past `limit` when one is given.
    void fitColumnToContent(int column, int limit = 0);

protected:
    bool viewportEvent(QEvent *event) override;

private:
    void updateMinimumWidth();

    QList<int> m_minimumWidths;
};
