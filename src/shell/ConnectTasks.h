#pragma once

#include "database/ConnectionConfig.h"

#include <QCoroTask>
#include <QString>

class AppState;

// The asynchronous tasks the sidebar and the picker start for a request.
// Each catches what it awaits; outcomes reach the user through AppState.
// Each first lets a view with unsaved work ask about it, and does nothing
// when the user keeps it.
namespace ConnectTasks {

// Connects; with `showPicker` the database picker opens afterwards. When
// the connect or the listing of the databases fails the picker is closed
// again, so it never offers the previous server's databases or waits for a
// list that will not come; the error stands in the banner.
QCoro::Task<void> connect(AppState *state, ConnectionConfig config, QString password, bool showPicker);
// Connects, then opens `database` unless the connect already opened it.
// Nothing is opened when the connect failed, so a connection that is still
// live is never switched to a database of another server.
QCoro::Task<void> connectAndSelect(AppState *state, ConnectionConfig config, QString password, QString database);
QCoro::Task<void> select(AppState *state, QString database);
QCoro::Task<void> disconnect(AppState *state);

} // namespace ConnectTasks
