#pragma once

#include "performance/ActiveConnection.h"

#include <QAbstractTableModel>
#include <QList>

// The sessions of the connections tab, in list order.
class ConnectionsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { pidColumn, userColumn, stateColumn, durationColumn, queryColumn, actionsColumn, columnTotal };
    static constexpr int pidRole = Qt::UserRole + 1;

    explicit ConnectionsModel(QList<ActiveConnection> connections, QObject *parent = nullptr);

    const QList<ActiveConnection> &connections() const { return m_connections; }
    void setConnections(QList<ActiveConnection> connections);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<ActiveConnection> m_connections;
    QList<QString> m_queryTexts; // one line each, shortened once
};
