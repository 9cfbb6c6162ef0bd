/*
 * Coroutines that first await the unsaved-work check and stop when it returns false, then drive
 * AppState to connect, select or disconnect. Each holds a QPointer to AppState and checks it after
 * every await that has code after it, because AppState can be destroyed while the coroutine is
 * suspended. None of them returns a result; callers start them and let them run on. What happens
 * afterwards reaches the user only through the state AppState changes.
 */
#include "shell/ConnectTasks.h"

#include "database/AppState.h"
#include "database/UnsavedWork.h"

#include <QPointer>

namespace ConnectTasks {

QCoro::Task<void> connect(AppState *state, ConnectionConfig config, QString password, bool showPicker)
{
    QPointer<AppState> guard(state);
    if (!co_await state->unsavedWork()->resolve() || !guard)
        co_return;
    const bool live = co_await state->connect(config, password, showPicker);
    if (!guard)
        co_return;
    if (showPicker && (!live || state->connectionError()))
        state->setShowDatabasePicker(false);
}

QCoro::Task<void> connectAndSelect(AppState *state, ConnectionConfig config, QString password, QString database)
{
    QPointer<AppState> guard(state);
    if (!co_await state->unsavedWork()->resolve() || !guard)
        co_return;
    const bool live = co_await state->connect(config, password, false);
    if (!guard || !live)
        co_return;
    if (state->selectedDatabase() != database)
        co_await state->selectDatabase(database);
}

QCoro::Task<void> select(AppState *state, QString database)
{
    QPointer<AppState> guard(state);
    if (!co_await state->unsavedWork()->resolve() || !guard)
        co_return;
    co_await state->selectDatabase(database);
}

QCoro::Task<void> disconnect(AppState *state)
{
    QPointer<AppState> guard(state);
    if (!co_await state->unsavedWork()->resolve() || !guard)
        co_return;
    co_await state->disconnect();
}

} // namespace ConnectTasks
