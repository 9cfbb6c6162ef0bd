#include "performance/TableStatsTab.h"

#include "performance/StatsPlaceholder.h"
#include "performance/StatsTableView.h"
#include "performance/TableNameDelegate.h"
#include "performance/TableStatsModel.h"

#include <QHeaderView>
#include <QVBoxLayout>

TableStatsTab::TableStatsTab(QList<TableStat> stats, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (stats.isEmpty()) {
        layout->addWidget(new StatsPlaceholder(QStringLiteral("tablecells"), QStringLiteral("No Tables"), QString(),
                                               this));
        return;
    }
    m_table = new StatsTableView(this);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setModel(new TableStatsModel(std::move(stats), m_table));
    m_table->setItemDelegateForColumn(TableStatsModel::tableColumn, new TableNameDelegate(m_table));
    m_table->setColumnWidths({-140, 80, 80, 80, 100, 100});
    // Counts keep every digit, however large (and sizes and dates their
    // whole text): such a column grows past its usual width when its widest
    // value or its title needs more.
    for (int column = TableStatsModel::sizeColumn; column < TableStatsModel::columnTotal; ++column)
        m_table->fitColumnToContent(column);
    const QStyleOptionViewItem option;
    m_table->verticalHeader()->setDefaultSectionSize(
        TableNameDelegate(nullptr).sizeHint(option, m_table->model()->index(0, 0)).height());
    layout->addWidget(m_table);
}
