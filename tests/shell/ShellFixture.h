/*
 * Assembles an AppState for the shell tests from test-only parts, and adds helpers to save
 * connections, build schemas and connect. The factory's configure hook is installed before the
 * AppState is created from factory.function(). addConnection stores a config for database postgres
 * through the connection manager, and a password when one is given. connectTo then blocks on the
 * state's connect and selectDatabase coroutines, in that order.
 */
#pragma once

#include "FakeAdapterFactory.h"
#include "TestSettings.h"
#include "database/AppState.h"
#include "database/ConnectionManager.h"
#include "database/MemorySecretStore.h"

#include <QHash>
#include <QTest>
#include <memory>
#include <optional>

// An AppState on fake adapters, isolated preferences and an in-memory
// keychain. Every adapter lists `databases` and reads the schema that
// `schemas` holds for the database it was opened on.
struct ShellFixture
{
    TestSettings settings;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    FakeAdapterFactory factory;
    QStringList databases{QStringLiteral("postgres"), QStringLiteral("shop")};
    QHash<QString, DatabaseSchema> schemas;
    std::unique_ptr<AppState> state;

    ShellFixture()
    {
        // The hook holds this and reads databases and schemas each time an adapter is made, so
        // tests may change them after construction, and the fixture must stay at one address while
        // the state makes adapters. A database missing from schemas gets a default-built schema.
        factory.configure = [this](FakeAdapter &adapter) {
            adapter.databases = databases;
            adapter.schema = schemas.value(adapter.config().database);
        };
        state = std::make_unique<AppState>(secrets, factory.function());
    }

    ConnectionManager *manager() const { return state->connectionManager(); }

    ConnectionConfig addConnection(const QString &name, std::optional<QString> password = std::nullopt)
    {
        ConnectionConfig config;
        config.id = QUuid::createUuid();
        config.name = name;
        config.host = QStringLiteral("db.example");
        config.username = QStringLiteral("alice");
        config.database = QStringLiteral("postgres");
        manager()->addConnection(config);
        if (password)
            manager()->setPassword(*password, config.id);
        return config;
    }

    // Each table gets just one column: an integer primary key named id.
    static DatabaseSchema schema(const QString &database, const QStringList &tables)
    {
        DatabaseSchema result;
        result.databaseName = database;
        for (const QString &name : tables) {
            TableSchema table;
            table.name = name;
            ColumnSchema id;
            id.name = QStringLiteral("id");
            id.dataType = QStringLiteral("integer");
            id.isPrimaryKey = true;
            table.columns.append(id);
            result.tables.append(table);
        }
        return result;
    }

    // Connects through the workflow and opens `database`.
    void connectTo(const ConnectionConfig &config, const QString &database, const QString &password = "pw")
    {
        QCoro::waitFor(state->connect(config, password, true));
        QCoro::waitFor(state->selectDatabase(database));
    }
};
