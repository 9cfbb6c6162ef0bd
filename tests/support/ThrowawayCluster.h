#pragma once

#include "database/ConnectionConfig.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PostgreSQL cluster of one test program's own, for tests that stop and
// start the server: nothing else uses it, so no other test sees it go down.
// Password authentication over TCP for the same superuser and password as
// the shared clusters (TestServer). Removed, stopped or not, on destruction.
// Set-up and stop/start block (they run the server's own tools).
class ThrowawayCluster {
public:
    ThrowawayCluster();
    ~ThrowawayCluster();

    ThrowawayCluster(const ThrowawayCluster &) = delete;
    ThrowawayCluster &operator=(const ThrowawayCluster &) = delete;

    // Whether initdb and the first start worked; error() says why not.
    bool isRunning() const { return m_running; }
    QString error() const { return m_error; }

    // Fast shutdown: sessions are ended, the port refuses connections.
    bool stop();
    bool start();

    // The server's main process (postmaster.pid); 0 when it is not running.
    qint64 postmasterPid() const;
    // A saved-connection record for `database` on this cluster.
    ConnectionConfig config(const QString &database = QStringLiteral("postgres")) const;
    // Runs SQL as the superuser; throws std::runtime_error on failure.
    void exec(const QString &sql, const QString &database = QStringLiteral("postgres")) const;
    // The first column of every row of one query (NULL as "<null>").
    QStringList query(const QString &sql, const QString &database = QStringLiteral("postgres")) const;

private:
    bool runTool(const QString &tool, const QStringList &arguments);

    QTemporaryDir m_dir;
    int m_port = 0;
    bool m_running = false;
    QString m_error;
};
