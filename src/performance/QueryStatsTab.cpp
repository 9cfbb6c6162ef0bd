/*
 * Builds the query statistics tab from one status and one list. It shows the install panel or the
 * configuration steps when the extension is not usable, a placeholder when there are no rows, and
 * otherwise a header bar with a count and a Reset button, a sortable table and, while a row is
 * selected, a detail panel under it. The source model keeps the service's order, and a non-dynamic
 * proxy sorts by each column's raw key, starting with mean time descending. Install and reset
 * clicks leave only as signals; selection changes and re-sorts both check the detail panel again.
 */
#include "performance/QueryStatsTab.h"

#include "performance/ColumnTextWidth.h"
#include "performance/FocusChain.h"
#include "performance/QueryCellDelegate.h"
#include "performance/QueryConfigurationPanel.h"
#include "performance/QueryDetailPanel.h"
#include "performance/QueryInstallPanel.h"
#include "performance/QueryStatsModel.h"
#include "performance/RowContextMenu.h"
#include "performance/StatStyle.h"
#include "performance/StatsPlaceholder.h"
#include "ui/ActionButton.h"
#include "ui/KeyboardContextMenu.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

using Status = PerformanceService::StatStatementsStatus;

QueryStatsTab::QueryStatsTab(QList<QueryStat> stats, Status status, QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Only an installed extension goes on to the table; the other two statuses show a single panel
    // and build no table.
    switch (status) {
    case Status::canInstall: {
        auto *panel = new QueryInstallPanel(this);
        connect(panel, &QueryInstallPanel::installRequested, this, &QueryStatsTab::installRequested);
        m_layout->addWidget(panel);
        return;
    }
    case Status::needsConfig:
        m_layout->addWidget(new QueryConfigurationPanel(this));
        return;
    case Status::installed:
        break;
    }
    // An installed extension with no statements yet shows a placeholder instead of an empty table.
    if (stats.isEmpty()) {
        m_layout->addWidget(new StatsPlaceholder(QStringLiteral("chart.bar"), QStringLiteral("No Query Data"),
                                                 QStringLiteral("Run some queries to populate pg_stat_statements."),
                                                 this));
        return;
    }
    // The count is read here, before `stats` is moved into the model.
    m_layout->addWidget(makeHeaderBar(stats.size()));
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    m_layout->addWidget(divider);
    makeTable(std::move(stats));
    m_layout->addWidget(m_table, 1);
}

QWidget *QueryStatsTab::makeHeaderBar(qsizetype count)
{
    auto *bar = new QWidget(this);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 6, 12, 6);
    auto *countLabel = new QLabel(QString::number(count) + QStringLiteral(" queries"), bar);
    countLabel->setObjectName(QStringLiteral("queryCount"));
    countLabel->setTextFormat(Qt::PlainText);
    countLabel->setFont(StatStyle::caption());
    QPalette secondary = countLabel->palette();
    secondary.setColor(QPalette::WindowText, StatStyle::secondary(palette()));
    countLabel->setPalette(secondary);
    layout->addWidget(countLabel);
    layout->addStretch();
    auto *reset = new ActionButton(QStringLiteral("Reset Stats"), bar);
    reset->setObjectName(QStringLiteral("resetStats"));
    reset->setFont(StatStyle::caption());
    reset->setMinimumHeight(20);
    reset->setToolTip(QStringLiteral("Reset pg_stat_statements counters (pg_stat_statements_reset)"));
    connect(reset, &QAbstractButton::clicked, this, &QueryStatsTab::resetRequested);
    layout->addWidget(reset);
    return bar;
}

void QueryStatsTab::makeTable(QList<QueryStat> stats)
{
    m_model = new QueryStatsModel(std::move(stats), this);
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_model);
    m_sorted->setSortRole(QueryStatsModel::sortKeyRole);
    // With dynamic sorting off, the proxy reorders only when sort() is called, which happens on
    // the initial sort and on header clicks.
    m_sorted->setDynamicSortFilter(false);

    m_table = new QTableView(this);
    m_table->setModel(m_sorted);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table; the arrows move inside it.
    m_table->setTabKeyNavigation(false);
    m_table->setShowGrid(false);
    // Wrapping is off for the table as a whole, and the statement column's delegate turns it back
    // on, so the figure columns stay on one line.
    m_table->setWordWrap(false);
    m_table->setItemDelegateForColumn(QueryStatsModel::queryColumn, new QueryCellDelegate(m_table));
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const QFontMetrics queryMetrics(StatStyle::monospaced(11));
    // Rows are fixed at two lines of the statement font plus 8 pixels; a line spacing of 14 gives
    // 36.
    m_table->verticalHeader()->setDefaultSectionSize(queryMetrics.lineSpacing() * 2 + 8);

    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSectionResizeMode(QueryStatsModel::queryColumn, QHeaderView::Stretch);
    // Widths by column. Entry 0 belongs to the stretched statement column and is not read.
    const int widths[] = {0, 70, 90, 90, 70, 80};
    int fixedWidth = 0;
    // The loop starts at the calls column because the statement column stretches; the five fixed
    // widths are summed into fixedWidth.
    for (int column = QueryStatsModel::callsColumn; column < QueryStatsModel::columnTotal; ++column) {
        int width = widths[column];
        // Counts keep every digit: their columns grow past the usual width
        // when the widest count needs more.
        if (column == QueryStatsModel::callsColumn || column == QueryStatsModel::rowsColumn)
            width = qMax(width, ColumnTextWidth::widest(m_table, column));
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, width);
        fixedWidth += width;
    }
    // 200 pixels for the statement column plus the fixed columns: 70 + 90 + 90 + 70 + 80 = 400
    // gives 600 when no count widens its column.
    m_table->setMinimumWidth(200 + fixedWidth);
    // Sorting goes through sortByHeader, not the view's built-in header sorting, which is never
    // turned on here.
    connect(header, &QHeaderView::sectionClicked, this, &QueryStatsTab::sortByHeader);

    header->setSortIndicator(QueryStatsModel::meanTimeColumn, Qt::DescendingOrder);
    // Starts with the slowest statements by mean time first. The indicator and the proxy are set
    // to the same column and order.
    m_sorted->sort(QueryStatsModel::meanTimeColumn, Qt::DescendingOrder);

    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, &QueryStatsTab::showContextMenu);
    KeyboardContextMenu::install(m_table);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QueryStatsTab::updateDetailPanel);
    // A re-sort keeps the selection but can change which selected row comes first, so the panel is
    // checked again.
    connect(m_sorted, &QAbstractItemModel::layoutChanged, this, &QueryStatsTab::updateDetailPanel);
}

void QueryStatsTab::sortByHeader(int column)
{
    // The current column and order are read before anything changes; they are used for the toggle
    // and for putting the indicator back.
    const int current = m_sorted->sortColumn();
    const Qt::SortOrder currentOrder = m_sorted->sortOrder();
    if (!QueryStatsModel::isSortable(column)) {
        // The header moved its indicator on the click: put it back.
        m_table->horizontalHeader()->setSortIndicator(current, currentOrder);
        return;
    }
    Qt::SortOrder order = Qt::AscendingOrder;
    if (column == current)
        order = currentOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_table->horizontalHeader()->setSortIndicator(column, order);
    m_sorted->sort(column, order);
}

QList<QueryStat> QueryStatsTab::sortedStats() const
{
    QList<QueryStat> sorted;
    if (!m_sorted)
        return sorted;
    for (int row = 0; row < m_sorted->rowCount(); ++row)
        sorted.append(m_model->stats().at(m_sorted->mapToSource(m_sorted->index(row, 0)).row()));
    return sorted;
}

std::optional<QueryStat> QueryStatsTab::selectedStat() const
{
    if (!m_table)
        return std::nullopt;
    const QItemSelectionModel *selection = m_table->selectionModel();
    // Walks the rows in displayed order, so when several rows are selected the topmost one wins.
    for (int row = 0; row < m_sorted->rowCount(); ++row) {
        if (selection->isRowSelected(row, QModelIndex()))
            return m_model->stats().at(m_sorted->mapToSource(m_sorted->index(row, 0)).row());
    }
    return std::nullopt;
}

void QueryStatsTab::updateDetailPanel()
{
    const std::optional<QueryStat> selected = selectedStat();
    // Keeps the panel while the same statement is still the chosen one, compared by id, so a
    // re-sort or a wider selection does not rebuild it.
    if (m_detailPanel && selected && m_detailPanel->stat().id == selected->id)
        return;
    // Otherwise the old panel is deleted first; when nothing is selected, the tab ends with no
    // panel.
    delete m_detailPanel;
    m_detailPanel = nullptr;
    if (!selected)
        return;
    m_detailPanel = new QueryDetailPanel(*selected, this);
    m_layout->addWidget(m_detailPanel);
    // Places the panel right after the table in the Tab order, so the keyboard reaches its Copy
    // button and text next.
    FocusChain::placeAfter(m_table, m_detailPanel);
}

QMenu *QueryStatsTab::rowMenu(std::optional<QUuid> id, QWidget *parent)
{
    std::optional<QString> query;
    if (id) {
        // Looks the statement up by id. If the id is absent or not found, no query is passed to
        // the menu.
        for (const QueryStat &stat : sortedStats()) {
            if (stat.id == *id) {
                query = stat.query;
                break;
            }
        }
    }
    return RowContextMenu::copyQueryMenu(query, parent);
}

void QueryStatsTab::showContextMenu(const QPoint &position)
{
    // The menu copies the row it was opened on, not another selected one.
    const QModelIndex row = RowContextMenu::targetRow(m_table, position);
    // A click outside any row gives no id.
    const std::optional<QUuid> id =
        row.isValid() ? std::optional<QUuid>(row.data(QueryStatsModel::idRole).toUuid()) : std::nullopt;
    RowContextMenu::popUp(rowMenu(id, this), m_table, position);
}
