#pragma once

#include "database/PgOutcome.h"

#include <QString>

// The outcomes this client makes up itself, with no word from the server:
// a failure in its own words, the end of a job whose session was closed,
// and rows that did not fit in memory. Shared by the session's worker, its
// connection and the statements it runs, so that each says them alike.
// Never touches libpq or a connection.
namespace PgClientOutcome {

// A failure with `text` as libpq's message and no server fields.
PgFailure failure(const QString &text);
// What a job reports when its session was closed before it ended.
PgOutcome closed();
// What a job reports when the rows it read did not fit in memory.
PgFailure outOfMemory();

} // namespace PgClientOutcome
