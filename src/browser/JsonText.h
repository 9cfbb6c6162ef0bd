#pragma once

#include <QString>
#include <optional>

// Lossless re-writing of a JSON document: numbers keep their exact text (no
// conversion to double), strings keep every character (those a text editor
// would take for a line break, U+0085, U+2028, U+2029, U+FDD0 and U+FDD1,
// written as \u escapes), object members are written with their keys sorted
// (a stable sort: repeated keys keep their order). Only a document whose top
// level is an object or an array is accepted, nested at most 512 levels
// deep; anything else gives nothing.
namespace JsonText {

// The document without any white space between tokens.
std::optional<QString> compact(const QString &text);
// The document indented by two spaces, one member or element per line.
std::optional<QString> pretty(const QString &text);

} // namespace JsonText
