#include "performance/ConnectionsTab.h"

#include "performance/ConnectionsModel.h"
#include "performance/RowContextMenu.h"
#include "performance/SessionActionsDelegate.h"
#include "performance/StatStyle.h"
#include "performance/StatsPlaceholder.h"
#include "performance/StatsTableView.h"
#include "ui/KeyboardContextMenu.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QSet>
#include <QStackedLayout>
#include <QStyle>

namespace {
constexpr int stateColumnWidth = 70;
constexpr int userColumnLimit = 200;
} // namespace

ConnectionsTab::ConnectionsTab(QList<ActiveConnection> connections, QWidget *parent)
    : QWidget(parent), m_stack(new QStackedLayout(this))
{
    m_table = new StatsTableView(this);
    m_model = new ConnectionsModel({}, m_table);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setColumnWidths({60, 80, stateColumnWidth, 70, -200, 100});
    m_table->verticalHeader()->setDefaultSectionSize(26);
    m_actions = new SessionActionsDelegate(m_table, ConnectionsModel::pidRole);
    m_table->setItemDelegateForColumn(ConnectionsModel::actionsColumn, m_actions);
    connect(m_actions, &SessionActionsDelegate::cancelClicked, this, &ConnectionsTab::cancelQueryRequested);
    connect(m_actions, &SessionActionsDelegate::killClicked, this, &ConnectionsTab::terminateConnectionRequested);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, &ConnectionsTab::showContextMenu);
    KeyboardContextMenu::install(m_table);
    m_stack->addWidget(m_table);

    setConnections(std::move(connections));
}

QList<ActiveConnection> ConnectionsTab::connections() const
{
    return m_model->connections();
}

bool ConnectionsTab::showsPlaceholder() const
{
    return m_placeholder && m_stack->currentWidget() == m_placeholder;
}

// Made the first time there is no session to list: laying out its wrapped
// description costs more than the rest of the tab.
QWidget *ConnectionsTab::placeholder()
{
    if (!m_placeholder) {
        m_placeholder = new StatsPlaceholder(QStringLiteral("person.crop.circle"), QStringLiteral("No Active Connections"),
                                             QStringLiteral("No other sessions are connected to this database."), this);
        m_stack->addWidget(m_placeholder);
    }
    return m_placeholder;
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
    fitStateColumn();
    // Process ids and running times show whole; a long role name widens its
    // column up to a limit, past which the user may drag it wider and its
    // tooltip shows it whole.
    m_table->fitColumnToContent(ConnectionsModel::pidColumn);
    m_table->fitColumnToContent(ConnectionsModel::userColumn, userColumnLimit);
    m_table->fitColumnToContent(ConnectionsModel::durationColumn);
    m_stack->setCurrentWidget(m_model->rowCount() == 0 ? placeholder() : static_cast<QWidget *>(m_table));
}

void ConnectionsTab::fitStateColumn()
{
    // The server's longer states ("idle in transaction (aborted)") show in
    // full: the column grows past its usual width when one needs more.
    QSet<QString> states;
    for (const ActiveConnection &connection : m_model->connections())
        states.insert(connection.state);
    const QFontMetrics metrics(StatStyle::system(11));
    const int margins = 2 * (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1) + 1;
    int width = stateColumnWidth;
    for (const QString &state : states)
        width = qMax(width, metrics.horizontalAdvance(state) + margins);
    m_table->horizontalHeader()->resizeSection(ConnectionsModel::stateColumn, width);
}

QMenu *ConnectionsTab::rowMenu(std::optional<qint64> pid, QWidget *parent)
{
    std::optional<QString> query;
    if (pid) {
        for (const ActiveConnection &connection : m_model->connections()) {
            if (connection.id == *pid) {
                query = connection.query;
                break;
            }
        }
    }
    QMenu *menu = RowContextMenu::copyQueryMenu(query, parent);
    if (query) {
        // The row's buttons, for those who reach the menu from the keyboard.
        const qint64 session = *pid;
        menu->addSeparator();
        menu->addAction(QStringLiteral("Cancel Query"), this, [this, session] { emit cancelQueryRequested(session); });
        menu->addAction(QStringLiteral("Kill Connection"), this,
                        [this, session] { emit terminateConnectionRequested(session); });
    }
    return menu;
}

void ConnectionsTab::showContextMenu(const QPoint &position)
{
    // The menu acts on the row it was opened on, not on the rest of the
    // selection.
    const QModelIndex row = RowContextMenu::targetRow(m_table, position);
    const std::optional<qint64> pid =
        row.isValid() ? std::optional<qint64>(row.data(ConnectionsModel::pidRole).toLongLong()) : std::nullopt;
    RowContextMenu::popUp(rowMenu(pid, this), m_table, position);
}
