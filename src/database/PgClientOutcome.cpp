/*
 * Builds the outcomes the client reports in its own words: each wraps a fixed text as libpq's
 * message with no server fields, so ok() reads false.
 */
#include "database/PgClientOutcome.h"

namespace PgClientOutcome {

PgFailure failure(const QString &text)
{
    PgFailure failure;
    failure.clientText = text;
    return failure;
}

PgOutcome closed()
{
    PgOutcome outcome;
    outcome.failure = failure(QStringLiteral("The connection was closed."));
    return outcome;
}

PgFailure outOfMemory()
{
    return failure(QStringLiteral("The rows could not be loaded: not enough memory for this page."));
}

} // namespace PgClientOutcome
