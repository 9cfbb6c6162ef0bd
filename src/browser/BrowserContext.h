#pragma once

#include "database/DatabaseAdapter.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class AppState;

// What the table browser reads of the connection state: the live adapter,
// the id of the open connection and the selected database. Each is read at
// the moment it is needed. Views build it from the AppState; tests can hand
// an adapter directly.
struct BrowserContext {
    std::function<DatabaseAdapterPtr()> adapter;
    std::function<std::optional<QUuid>()> connectionId;
    std::function<std::optional<QString>()> database;

    static BrowserContext fromAppState(AppState *state);
    static BrowserContext fixed(DatabaseAdapterPtr adapter, std::optional<QUuid> connectionId = std::nullopt,
                                std::optional<QString> database = std::nullopt);

    DatabaseAdapterPtr activeAdapter() const { return adapter ? adapter() : nullptr; }
    std::optional<QUuid> activeConnectionId() const { return connectionId ? connectionId() : std::nullopt; }
    std::optional<QString> selectedDatabase() const { return database ? database() : std::nullopt; }
};
