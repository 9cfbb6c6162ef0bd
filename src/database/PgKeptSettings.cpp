/*
 * Runs the session-settings statement on the connection it is given. The first apply that succeeds
 * stores the values it read. Later applies, and forTransaction(), bind those stored values as
 * parameters. forget() makes the next apply a first one again.
 */
#include "database/PgKeptSettings.h"

#include "database/PgClientOutcome.h"
#include "database/PgStatementRunner.h"
#include "database/SessionSettings.h"

#include <libpq-fe.h>
#include <utility>

PgOutcome PgKeptSettings::apply(PgStatementRunner &runner)
{
    if (m_values)
        return runner.runStatement(PgStatement(SessionSettings::reconnect(), *m_values));
    QList<QByteArray> kept;
    PgOutcome outcome = runner.runStatement(PgStatement(SessionSettings::firstConnect()), [&](const PGresult *result) {
        const int columns = PQnfields(result);
        // The kept settings are the last keptSettingCount() columns. For example, with 7 columns
        // and a count of 3, columns 4 to 6 are read. Fewer columns than that, or any row count but
        // one, reads nothing.
        const int first = columns - SessionSettings::keptSettingCount();
        if (PQntuples(result) != 1 || first < 0)
            return;
        for (int c = first; c < columns; ++c)
            kept.append(QByteArray(PQgetvalue(result, 0, c), PQgetlength(result, 0, c)));
    });
    // A statement that ran but gave no readable row still fails and stores nothing, so the next
    // apply reads again.
    if (outcome.ok() && kept.size() != SessionSettings::keptSettingCount())
        outcome.failure = PgClientOutcome::failure(QStringLiteral("The server did not report its session settings."));
    if (outcome.ok())
        m_values = std::move(kept);
    return outcome;
}

// Without kept values (no connect has succeeded, so no statement runs) only
// the fixed settings are known.
PgStatement PgKeptSettings::forTransaction() const
{
    if (!m_values)
        return PgStatement(SessionSettings::fixedForTransaction());
    return PgStatement(SessionSettings::forTransaction(), *m_values);
}
