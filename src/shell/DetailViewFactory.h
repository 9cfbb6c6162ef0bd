#pragma once

#include "database/DatabaseSchema.h"
#include "database/TableSchema.h"

#include <QCoroTask>
#include <QUuid>

#include <functional>

class AppState;
class QDialog;
class QWidget;

// Where the detail area gets the views of the three detail modes and the
// create-table sheet. Each function builds one view.
namespace DetailViewFactory {

QWidget *makeDiagramView(const DatabaseSchema &schema, const QUuid &connectionId, const QString &databaseName,
                         QWidget *parent);
QWidget *makeTableDataView(AppState *state, const TableSchema &table, QWidget *parent);
// Hands the data view made by makeTableDataView another table.
void setTableOfDataView(QWidget *view, const TableSchema &table);
// The keyboard goes to the data view's rows, at once or once they are shown.
void takeKeyboardToDataView(QWidget *view);
QWidget *makePerformanceView(AppState *state, QWidget *parent);
// The create-table sheet; `onCreated` is awaited after a table was created.
QDialog *makeCreateTableSheet(AppState *state, std::function<QCoro::Task<void>()> onCreated, QWidget *parent);

} // namespace DetailViewFactory
