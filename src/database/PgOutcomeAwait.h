#pragma once

#include "database/PgOutcome.h"

#include <QCoroTask>
#include <QFuture>

// Awaiting a session's statement from the interface thread.
namespace PgOutcomeAwait {

// The statement's outcome, taken out of its future. The awaiting coroutine
// always resumes from the event loop, also when the worker settled the
// future before the await began: a loss the statement met reaches the
// session ahead of its outcome, so that whatever the caller submits once it
// has seen the outcome counts that loss as reported, and whatever it
// submitted in the same turn does not.
QCoro::Task<PgOutcome> settled(QFuture<PgOutcome> future);

} // namespace PgOutcomeAwait
