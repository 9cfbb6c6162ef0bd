#include "performance/StatsTableView.h"

#include <QHeaderView>

StatsTableView::StatsTableView(QWidget *parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
}

void StatsTableView::setColumnWidths(const QList<int> &widths)
{
    int minimum = 0;
    for (int column = 0; column < widths.size(); ++column) {
        const int width = widths[column];
        if (width < 0) {
            horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
            minimum += -width;
        } else {
            horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
            horizontalHeader()->resizeSection(column, width);
            minimum += width;
        }
    }
    setMinimumWidth(minimum + 2 * frameWidth());
}
