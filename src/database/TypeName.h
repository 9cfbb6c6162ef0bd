#pragma once

#include <QString>

// Whether a text is a column type and nothing more: a type name (one word,
// or one of PostgreSQL's names of several words such as "double precision",
// "character varying" or "timestamp with time zone"), its modifiers in
// parentheses and array brackets. Column clauses (DEFAULT, REFERENCES,
// UNIQUE, PRIMARY KEY, GENERATED, CHECK, …) are not part of a type and fail.
namespace TypeName {

bool isPlain(const QString &text);

} // namespace TypeName
