#include "database/PgJob.h"

#include "database/PgClientOutcome.h"

// A job let go of unresolved still ends its future: nothing awaits it for
// ever.
PgJob::~PgJob()
{
    if (!resolved)
        resolve(PgClientOutcome::closed());
}
