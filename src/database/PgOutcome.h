#pragma once

#include "database/RowValues.h"

#include <QString>
#include <optional>

// What libpq reported for a failed call: the server's error fields when the
// server sent an ErrorResponse, and libpq's own message in every case.
struct PgFailure {
    std::optional<QString> sqlstate;
    std::optional<QString> message;
    std::optional<QString> detail;
    QString clientText;

    bool hasServerFields() const { return sqlstate.has_value(); }
};

// The outcome of one job on a connection's worker: the rows of the last
// statement and how many rows it touched, or the failure.
struct PgOutcome {
    std::optional<PgFailure> failure;
    RowList rows;
    qint64 affectedRows = 0;
    // Whether the connection is usable after the job: false once the server
    // or the network has ended it.
    bool connectionUp = true;
    // The connection had been lost and opening it again before the job
    // failed (`failure` tells why); the job itself did not run.
    bool reconnectFailed = false;

    bool ok() const { return !failure.has_value(); }
};
