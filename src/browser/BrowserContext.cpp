/*
 * Makes the getters a browser view uses for its adapter, connection id and database: either read
 * live from AppState on every call, or returning values fixed when the context was made.
 */
#include "browser/BrowserContext.h"

#include "database/AppState.h"

#include <QPointer>

BrowserContext BrowserContext::fromAppState(AppState *state)
{
    // The QPointer lets the getters outlive the AppState: once it is deleted they return null or
    // nullopt instead of touching it.
    QPointer<AppState> guard(state);
    BrowserContext context;
    context.adapter = [guard]() -> DatabaseAdapterPtr { return guard ? guard->activeAdapter() : nullptr; };
    context.connectionId = [guard]() -> std::optional<QUuid> {
        if (!guard)
            return std::nullopt;
        const auto config = guard->activeConfig();
        return config ? std::optional<QUuid>(config->id) : std::nullopt;
    };
    context.database = [guard]() -> std::optional<QString> {
        return guard ? guard->selectedDatabase() : std::nullopt;
    };
    return context;
}

BrowserContext BrowserContext::fixed(DatabaseAdapterPtr adapter, std::optional<QUuid> connectionId,
                                     std::optional<QString> database)
{
    BrowserContext context;
    // The adapter pointer is captured by value, so each copy of the context keeps that adapter
    // alive.
    context.adapter = [adapter] { return adapter; };
    context.connectionId = [connectionId] { return connectionId; };
    context.database = [database] { return database; };
    return context;
}
