#pragma once

#include "FakeAdapter.h"

#include <QList>
#include <deque>
#include <functional>
#include <memory>

// Hands out FakeAdapters to code that creates adapters through a factory
// function (AppState's AdapterFactory). Adapters queued with prepare() are
// handed out first, in order, and receive the requested config then; after
// that each request makes a new one. `configure` sets up every new adapter
// (a prepared one when it is prepared, before the test scripts it further,
// so its config is not known yet). `created` keeps every adapter handed
// out, in order.
class FakeAdapterFactory {
public:
    // A new adapter that a later request will receive (after any queued
    // before it); script it before the request comes.
    std::shared_ptr<FakeAdapter> prepare();

    // The factory function; it refers to this object, which must outlive it.
    std::function<DatabaseAdapterPtr(const ConnectionConfig &)> function();

    std::shared_ptr<FakeAdapter> make(const ConnectionConfig &config);
    std::shared_ptr<FakeAdapter> last() const { return created.isEmpty() ? nullptr : created.last(); }

    std::function<void(FakeAdapter &)> configure;
    QList<std::shared_ptr<FakeAdapter>> created;
    // The config each created adapter was made for, in order.
    QList<ConnectionConfig> configs;

private:
    std::deque<std::shared_ptr<FakeAdapter>> m_prepared;
};
