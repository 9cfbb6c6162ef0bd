#pragma once

#include "database/RowPage.h"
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

// How a statement's rows are handed back: converted into `rows`, or held
// as the server sent them in `page`.
enum class PgRowForm { values, page };

// The outcome of one job on a connection's worker: the rows of the last
// statement (in `rows` or `page`, as asked) and how many rows it touched,
// or the failure.
struct PgOutcome {
    std::optional<PgFailure> failure;
    RowList rows;
    RowPage page;
    qint64 affectedRows = 0;

    bool ok() const { return !failure.has_value(); }
};
