/*
 * Declares the table model behind the connections tab. It holds the listed sessions and serves
 * them to a view through Qt's model interface, with one column per Column value and the session id
 * under pidRole. ConnectionsTab replaces the whole list with setConnections and reads it back
 * through connections(). Beside the sessions it keeps query texts and flags, and a set of fonts
 * built once with the model.
 */
#pragma once

#include "performance/ActiveConnection.h"
#include "performance/StatStyle.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QList>

// The sessions of the connections tab, in list order.
class ConnectionsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // columnTotal stays last, so it equals the number of columns (6). ConnectionsTab takes
    // columnTotal - 1 as the last column when it selects whole rows.
    enum Column { pidColumn, userColumn, stateColumn, durationColumn, queryColumn, actionsColumn, columnTotal };
    // Qt::UserRole + 1 lies past the roles Qt reserves. The tab and the actions delegate read a
    // row's session id through it.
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
    QList<bool> m_queryNeedsShaping;
    // Made once: a font made anew for every cell is looked up anew.
    struct Fonts {
        QFont figures = StatStyle::monospacedUnshaped(12);
        QFont query = StatStyle::monospaced(11);
        QFont plainQuery = StatStyle::monospacedUnshaped(11);
        QFont system12 = StatStyle::system(12);
        QFont system11 = StatStyle::system(11);
    } m_fonts;
};
