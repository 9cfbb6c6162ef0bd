#pragma once

#include <QString>

// Building SQL text safely. Identifiers go between double quotes with inner
// double quotes doubled. Text values go between single quotes with inner
// single quotes doubled; a value holding a backslash is written in the E''
// form with backslashes doubled too, so it stays literal whatever the
// server's standard_conforming_strings. A value holding a NUL character
// cannot be sent: quoteLiteral throws DatabaseError::queryFailed, and so
// does quoteIdentifier for a name holding one.
namespace SqlText {

QString quoteIdentifier(const QString &name);
QString quoteLiteral(const QString &value);

} // namespace SqlText
