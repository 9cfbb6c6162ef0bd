#pragma once

#include "database/PgOutcome.h"

#include <QByteArray>
#include <QList>
#include <optional>

class PgStatementRunner;

// The session settings of one session worker across its connects: the
// values the first connect since the session was opened found, set again on
// every later connect, so that a connection opened again after a loss reads
// and prints as the first one did. What is fixed and what is kept, and the
// statements that do it, are SessionSettings'. Never opens or closes the
// connection: it runs its statement on the one it is given.
class PgKeptSettings {
public:
    // The first connect of a session reads the settings it keeps; a later
    // one sets them again to what the first found.
    PgOutcome apply(PgStatementRunner &runner);
    // The statement that gives the current transaction the session's
    // settings, whichever server connection a pooler runs it on.
    PgStatement forTransaction() const;
    // The session is opened anew: its next connect is a first one.
    void forget() { m_values.reset(); }

private:
    std::optional<QList<QByteArray>> m_values;
};
