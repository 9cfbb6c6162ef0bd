/*
 * Builds the cache rates tab from a list of figures. An empty list gets only a placeholder and no
 * table, which leaves table() null. Any other list gets a table view over a CacheRatesModel that
 * cannot be selected or focused. Its hit rate column is drawn by HitRateDelegate, and the count
 * columns widen to fit their figures.
 */
#include "performance/CacheRatesTab.h"

#include "performance/CacheRatesModel.h"
#include "performance/HitRateDelegate.h"
#include "performance/StatsPlaceholder.h"
#include "performance/StatsTableView.h"

#include <QHeaderView>
#include <QVBoxLayout>

CacheRatesTab::CacheRatesTab(QList<CacheRate> rates, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (rates.isEmpty()) {
        layout->addWidget(new StatsPlaceholder(QStringLiteral("memorychip"), QStringLiteral("No Cache Data"),
                                               QStringLiteral("Tables need to be accessed to generate cache "
                                                              "statistics."),
                                               this));
        // Returning here leaves m_table null, as callers of table() must expect.
        return;
    }
    m_table = new StatsTableView(this);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    // The model and the delegate below are parented to the table, so they are deleted with it.
    m_table->setModel(new CacheRatesModel(std::move(rates), m_table));
    m_table->setItemDelegateForColumn(CacheRatesModel::hitRateColumn, new HitRateDelegate(m_table));
    m_table->setColumnWidths({-140, -160, 80, 80});
    // Block counts run into the billions: these columns grow past their
    // usual width when the widest count or the title needs more.
    m_table->fitColumnToContent(CacheRatesModel::hitsColumn);
    m_table->fitColumnToContent(CacheRatesModel::readsColumn);
    // Fixes the row height at 26 pixels.
    m_table->verticalHeader()->setDefaultSectionSize(26);
    layout->addWidget(m_table);
}
