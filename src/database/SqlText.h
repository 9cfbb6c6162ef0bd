#pragma once

#include <QString>

// Building SQL text safely. Identifiers go between double quotes with inner
// double quotes doubled. Text values go between single quotes with inner
// single quotes doubled; a value holding a backslash is written in the E''
// form with backslashes doubled too, so it stays literal whatever the
// server's standard_conforming_strings. Both take time in proportion to the
// text's length, however many characters need doubling.
//
// Text that has no exact UTF-8 form cannot be sent: a NUL character (libpq
// would cut the statement there) and a UTF-16 surrogate without its partner
// (it would be sent as "?"). quoteLiteral and quoteIdentifier throw
// DatabaseError::queryFailed for either, and requireSendableValue and
// requireSendable do the same for a value sent on its own and for a whole
// statement.
namespace SqlText {

QString quoteIdentifier(const QString &name);
QString quoteLiteral(const QString &value);
void requireSendableValue(const QString &value);
void requireSendable(const QString &statement);

} // namespace SqlText
