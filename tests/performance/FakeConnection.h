#pragma once

#include "ScriptedStatsAdapter.h"
#include "TaskWait.h"
#include "TestSettings.h"

#include "database/AppState.h"
#include "database/MemorySecretStore.h"

#include <memory>

// An AppState whose active adapter is one scripted fake, connected without
// a database choice. Scripts for the statistics statements are set on
// `adapter`; its call log starts empty.
struct FakeConnection {
    TestSettings settings;
    std::shared_ptr<ScriptedStatsAdapter> adapter = std::make_shared<ScriptedStatsAdapter>();
    AppState state{std::make_shared<MemorySecretStore>(), makeFactory(adapter)};

    FakeConnection()
    {
        ConnectionConfig config;
        config.id = QUuid::createUuid();
        config.name = QStringLiteral("Fake");
        config.host = QStringLiteral("localhost");
        config.username = QStringLiteral("tester");
        config.database = QStringLiteral("fake");
        TaskWait::wait(state.connect(config, QStringLiteral("secret"), true));
        adapter->calls.clear();
    }

private:
    static AppState::AdapterFactory makeFactory(std::shared_ptr<ScriptedStatsAdapter> adapter)
    {
        return [adapter](const ConnectionConfig &) -> DatabaseAdapterPtr { return adapter; };
    }
};
