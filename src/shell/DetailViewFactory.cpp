/*
 * Thin wrappers that build the concrete detail views and the create-table sheet, so callers deal
 * with plain QWidget and QDialog pointers.
 */
#include "shell/DetailViewFactory.h"

#include "browser/CreateTableSheet.h"
#include "browser/TableDataView.h"
#include "database/AppState.h"
#include "diagram/ERDiagramView.h"
#include "performance/PerformanceView.h"

namespace DetailViewFactory {

QWidget *makeDiagramView(const DatabaseSchema &schema, const QUuid &connectionId, const QString &databaseName,
                         QWidget *parent)
{
    return new ERDiagramView(schema, connectionId, databaseName, parent);
}

QWidget *makeTableDataView(AppState *state, const TableSchema &table, QWidget *parent)
{
    return new TableDataView(state, table, parent);
}

void setTableOfDataView(QWidget *view, const TableSchema &table)
{
    // qobject_cast yields null for a null view or for any widget that is not a TableDataView, and
    // the call then does nothing; the same holds in takeKeyboardToDataView.
    if (auto *dataView = qobject_cast<TableDataView *>(view))
        dataView->setTable(table);
}

void takeKeyboardToDataView(QWidget *view)
{
    if (auto *dataView = qobject_cast<TableDataView *>(view))
        dataView->takeKeyboardToGrid();
}

QWidget *makePerformanceView(AppState *state, QWidget *parent)
{
    return new PerformanceView(state, parent);
}

QDialog *makeCreateTableSheet(AppState *state, std::function<QCoro::Task<void>()> onCreated, QWidget *parent)
{
    return new CreateTableSheet(state, std::move(onCreated), parent);
}

} // namespace DetailViewFactory
