/*
 * Hands out adapters through the factory function. make takes the oldest adapter queued by prepare
 * and gives it the requested config, or builds a new one. Every adapter and config handed out is
 * recorded in order.
 */
#include "FakeAdapterFactory.h"

std::shared_ptr<FakeAdapter> FakeAdapterFactory::prepare()
{
    auto adapter = std::make_shared<FakeAdapter>();
    if (configure)
        configure(*adapter);
    m_prepared.push_back(adapter);
    return adapter;
}

std::shared_ptr<FakeAdapter> FakeAdapterFactory::make(const ConnectionConfig &config)
{
    std::shared_ptr<FakeAdapter> adapter;
    if (!m_prepared.empty()) {
        adapter = m_prepared.front();
        m_prepared.pop_front();
        // A prepared adapter was built with a default config, so it receives the requested one
        // only now.
        adapter->setConfig(config);
    } else {
        adapter = std::make_shared<FakeAdapter>(config);
        if (configure)
            configure(*adapter);
    }
    created.append(adapter);
    configs.append(config);
    return adapter;
}

std::function<DatabaseAdapterPtr(const ConnectionConfig &)> FakeAdapterFactory::function()
{
    return [this](const ConnectionConfig &config) -> DatabaseAdapterPtr { return make(config); };
}
