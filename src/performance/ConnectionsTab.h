#pragma once

#include "performance/ActiveConnection.h"

#include <QList>
#include <QWidget>
#include <optional>

class ConnectionsModel;
class QMenu;
class QStackedLayout;
class SessionActionsDelegate;
class StatsTableView;

// The connections tab: the other sessions of the database with buttons
// that cancel a session's query or terminate the session (asked of the
// owner through signals, at once and without confirmation).
class ConnectionsTab : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionsTab(QList<ActiveConnection> connections, QWidget *parent = nullptr);

    // Replaces the rows in place; selected sessions that are still listed
    // stay selected.
    void setConnections(QList<ActiveConnection> connections);
    QList<ActiveConnection> connections() const;

    StatsTableView *table() const { return m_table; }
    SessionActionsDelegate *actionsDelegate() const { return m_actions; }
    bool showsPlaceholder() const;
    QList<qint64> selectedIds() const;
    // "Copy Query", "Cancel Query" and "Kill Connection" for the session
    // `pid` when it is listed, or no item.
    QMenu *rowMenu(std::optional<qint64> pid, QWidget *parent);

signals:
    void cancelQueryRequested(qint64 pid);
    void terminateConnectionRequested(qint64 pid);

private:
    QWidget *placeholder();
    void fitStateColumn();
    void showContextMenu(const QPoint &position);

    QStackedLayout *m_stack;
    QWidget *m_placeholder = nullptr;
    StatsTableView *m_table;
    ConnectionsModel *m_model;
    SessionActionsDelegate *m_actions;
};
