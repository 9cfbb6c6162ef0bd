#pragma once

#include "TaskWait.h"
#include "database/DatabaseAdapter.h"
#include "database/DatabaseSchema.h"

#include <QStringList>
#include <csignal>
#include <optional>

// The server process behind an adapter's connection.
inline qint64 backendPid(const DatabaseAdapterPtr &adapter)
{
    return TaskWait::wait(adapter->execute(QStringLiteral("SELECT pg_backend_pid()::text")))
        .value(0)
        .value(0)
        .value_or(QString())
        .toLongLong();
}

// The names of a schema's tables, in its order; none without a schema.
inline QStringList tableNames(const std::optional<DatabaseSchema> &schema)
{
    QStringList names;
    if (schema)
        for (const TableSchema &table : schema->tables)
            names.append(table.name);
    return names;
}

// A server backend stopped with SIGSTOP, as if its host stopped answering;
// resumed when this goes out of scope, also when the test fails.
class StoppedBackend {
public:
    explicit StoppedBackend(qint64 pid) : m_pid(pid), m_stopped(pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0) {}
    ~StoppedBackend() { resume(); }
    StoppedBackend(const StoppedBackend &) = delete;
    StoppedBackend &operator=(const StoppedBackend &) = delete;

    bool isStopped() const { return m_stopped; }
    void resume()
    {
        if (m_stopped)
            ::kill(pid_t(m_pid), SIGCONT);
        m_stopped = false;
    }

private:
    qint64 m_pid;
    bool m_stopped;
};
