#pragma once

#include "database/ConnectionConfig.h"

#include <QList>

// One change to the list of saved connections, kept until it is written so
// that it can be applied to the list as another instance left it.
struct ConnectionChange {
    enum class Kind { add, update, remove };
    Kind kind;
    // For remove only the id counts.
    ConnectionConfig config;

    // Applies the changes in order, matching connections by id: add appends
    // (ids are not checked for uniqueness), update replaces the first
    // connection with the id or appends when there is none (it was removed
    // elsewhere), remove drops every connection with the id.
    static QList<ConnectionConfig> applied(QList<ConnectionConfig> connections, const QList<ConnectionChange> &changes);
};
