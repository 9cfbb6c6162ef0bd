#pragma once

#include "database/ConnectionConfig.h"

#include <QString>

// A connect request from the sidebar that waits for a typed password.
struct PendingAction
{
    enum class Kind {
        connect,          // connect without the database picker
        connectAndSelect, // connect, then open `database`
        browse,           // connect with the database picker shown
    };

    Kind kind = Kind::connect;
    ConnectionConfig config;
    QString database; // only for connectAndSelect
};
