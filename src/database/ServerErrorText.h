#pragma once

#include "database/DatabaseError.h"
#include "database/PgOutcome.h"

#include <QString>
#include <QStringList>

// Turns failures reported by libpq into the application's own messages.
// Pure functions, no side effects.
namespace ServerErrorText {

// By SQLSTATE: bad password or authorisation -> authenticationFailed; no
// such database and too many connections -> connectionFailed with our
// text; anything else -> queryFailed with the server's message. Without an
// SQLSTATE: connectionFailed with clientFailureText().
DatabaseError mapServerError(const PgFailure &failure);

// A failure that the server did not report, for the user: a connection the
// server or the network ended reads as lostConnectionText(), anything else
// as libpq's text on one line, cleaned.
QString clientFailureText(const PgFailure &failure);
QString lostConnectionText();

// A failed connect: the server's refusal by SQLSTATE, else the network or
// TLS failure that libpq describes, recognised by its keywords.
DatabaseError connectFailure(const PgFailure &failure);

// The message for a connect failure from up to five descriptions (the
// failure's own first, then those of the failures behind it).
QString connectionErrorMessage(const QStringList &descriptions);

// Removes a "(Module.Type error N.)" suffix and surrounding spaces; the
// generic "The operation couldn't be completed" text becomes "Could not
// connect to the server.".
QString cleanErrorMessage(const QString &description);

// A failed INSERT: foreign-key and unique violations with the server's
// detail, anything else as mapServerError.
DatabaseError insertFailure(const PgFailure &failure);

// A failed DELETE: a foreign-key violation with advice on the referencing
// rows, anything else as mapServerError.
DatabaseError deleteFailure(const PgFailure &failure);

} // namespace ServerErrorText
