#pragma once

#include "database/ConnectionConfig.h"

#include <QString>
#include <QStringList>
#include <libpq-fe.h>

// The throwaway PostgreSQL clusters that scripts/test starts. Fixture set-up
// here is blocking (libpq over the cluster's Unix socket); the code under
// test never is.
namespace TestServer {

// Whether scripts/test exported the cluster's address.
bool available();
// The superuser's password on every test cluster.
QString password();
QString superuser();
// A saved-connection record for the main cluster (TLS, pg_stat_statements
// preloaded) or, with `plain`, the second cluster (no TLS, no preload).
ConnectionConfig config(const QString &database = QStringLiteral("postgres"),
                        ConnectionConfig::SSLMode mode = ConnectionConfig::SSLMode::disable,
                        bool plain = false);
// Creates a new empty database with a unique name starting with `prefix` on
// the main cluster and returns its name.
QString createDatabase(const QString &prefix);
// Runs SQL (several statements allowed) as the superuser on the main
// cluster; throws std::runtime_error with the server's message on failure.
void exec(const QString &database, const QString &sql);
// Runs one query and returns the first column of every row (NULL as "<null>").
QStringList query(const QString &database, const QString &sql);
// A libpq connection of the caller's own, opened over TCP with the password
// and the session settings the app's sessions run with, for references that
// must do the app's work the way the app does it. Throws
// std::runtime_error when it cannot connect; the caller PQfinish()es it.
PGconn *connectLikeTheApp(const QString &database);
// The port of the connection pooler in transaction mode in front of the
// main cluster; 0 when none runs.
int transactionPoolerPort();
// Makes the pooler in transaction mode close every server connection it
// holds for `database` (once its transaction ends), so that the next
// transaction runs on a fresh one, with none of the settings a client gave
// the old ones. Throws std::runtime_error when its admin console refuses.
void renewPooledServerConnections(const QString &database);

} // namespace TestServer

// Skips the current test function when no test cluster is running.
#define TARNEL_REQUIRE_SERVER()                                                              \
    do {                                                                                     \
        if (!TestServer::available())                                                        \
            QFAIL("No test cluster: run the tests through scripts/test.");                   \
    } while (false)
