/*
 * Replays queued connection changes, in order, onto a list read back from storage. This lets edits
 * made here survive connections that another instance wrote meanwhile.
 */
#include "database/ConnectionChange.h"

QList<ConnectionConfig> ConnectionChange::applied(QList<ConnectionConfig> connections,
                                                  const QList<ConnectionChange> &changes)
{
    for (const ConnectionChange &change : changes) {
        const QUuid id = change.config.id;
        if (change.kind == Kind::remove) {
            // Every connection with the id is removed, so duplicates left by add disappear
            // together.
            connections.removeIf([&id](const ConnectionConfig &config) { return config.id == id; });
            continue;
        }
        if (change.kind == Kind::add) {
            connections.append(change.config);
            continue;
        }
        const auto it = std::find_if(connections.begin(), connections.end(),
                                     [&id](const ConnectionConfig &config) { return config.id == id; });
        // Example: an update for an id that another instance removed is appended again, which
        // restores that connection.
        if (it != connections.end())
            *it = change.config;
        else
            connections.append(change.config);
    }
    return connections;
}
