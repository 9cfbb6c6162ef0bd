#include "performance/ConnectionsTab.h"

#include "performance/ConnectionsModel.h"
#include "performance/RowContextMenu.h"
#include "performance/StatStyle.h"
#include "performance/StatsPlaceholder.h"
#include "performance/StatsTableView.h"
#include "ui/ActionButton.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QSet>
#include <QStackedLayout>

ConnectionsTab::ConnectionsTab(QList<ActiveConnection> connections, QWidget *parent)
    : QWidget(parent), m_stack(new QStackedLayout(this))
{
    m_placeholder = new StatsPlaceholder(QStringLiteral("person.crop.circle"), QStringLiteral("No Active Connections"),
                                         QStringLiteral("No other sessions are connected to this database."), this);
    m_stack->addWidget(m_placeholder);

    m_table = new StatsTableView(this);
    m_model = new ConnectionsModel({}, m_table);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setColumnWidths({60, 80, 70, 70, -200, 100});
    m_table->verticalHeader()->setDefaultSectionSize(26);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, &ConnectionsTab::showContextMenu);
    m_stack->addWidget(m_table);

    setConnections(std::move(connections));
}

QList<ActiveConnection> ConnectionsTab::connections() const
{
    return m_model->connections();
}

bool ConnectionsTab::showsPlaceholder() const
{
    return m_stack->currentWidget() == m_placeholder;
}

QList<qint64> ConnectionsTab::selectedIds() const
{
    QList<qint64> ids;
    for (const QModelIndex &row : m_table->selectionModel()->selectedRows())
        ids.append(row.data(ConnectionsModel::pidRole).toLongLong());
    return ids;
}

void ConnectionsTab::setConnections(QList<ActiveConnection> connections)
{
    const QList<qint64> previouslySelected = selectedIds();
    const QSet<qint64> selected(previouslySelected.cbegin(), previouslySelected.cend());
    m_model->setConnections(std::move(connections));
    QItemSelection selection;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (selected.contains(m_model->connections().at(row).id))
            selection.select(m_model->index(row, 0), m_model->index(row, ConnectionsModel::columnTotal - 1));
    }
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    installActionButtons();
    m_stack->setCurrentWidget(m_model->rowCount() == 0 ? m_placeholder : static_cast<QWidget *>(m_table));
}

void ConnectionsTab::installActionButtons()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const qint64 pid = m_model->connections().at(row).id;
        auto *cell = new QWidget;
        auto *layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        layout->addStretch();
        auto *cancel = new ActionButton(QStringLiteral("Cancel"), cell);
        cancel->setObjectName(QStringLiteral("cancel"));
        cancel->setFont(StatStyle::caption());
        cancel->setToolTip(QStringLiteral("Cancel query (pg_cancel_backend)"));
        connect(cancel, &QAbstractButton::clicked, this, [this, pid] { emit cancelQueryRequested(pid); });
        layout->addWidget(cancel);
        auto *kill = new ActionButton(QStringLiteral("Kill"), cell);
        kill->setObjectName(QStringLiteral("kill"));
        kill->setFont(StatStyle::caption());
        kill->setActiveColor(StatStyle::red());
        kill->setToolTip(QStringLiteral("Terminate connection (pg_terminate_backend)"));
        connect(kill, &QAbstractButton::clicked, this, [this, pid] { emit terminateConnectionRequested(pid); });
        layout->addWidget(kill);
        layout->addStretch();
        m_table->setIndexWidget(m_model->index(row, ConnectionsModel::actionsColumn), cell);
    }
}

QMenu *ConnectionsTab::rowMenu(const QList<qint64> &ids, QWidget *parent)
{
    std::optional<QString> query;
    if (!ids.isEmpty()) {
        for (const ActiveConnection &connection : m_model->connections()) {
            if (connection.id == ids.first()) {
                query = connection.query;
                break;
            }
        }
    }
    return RowContextMenu::copyQueryMenu(query, parent);
}

void ConnectionsTab::showContextMenu(const QPoint &position)
{
    QList<qint64> ids;
    for (const QModelIndex &row : RowContextMenu::targetRows(m_table, position))
        ids.append(row.data(ConnectionsModel::pidRole).toLongLong());
    RowContextMenu::popUp(rowMenu(ids, this), m_table, position);
}
