#pragma once

#include <QByteArray>

// The server settings every session of this client runs with. A row is
// identified by the text the server prints for its key and read back in the
// same session, so every setting that could make that text name another
// value is fixed here; settings whose text reads back as the same value (the
// time zone, IntervalStyle, bytea_output, lc_monetary) stay as the database
// and the role set them, and so does the order in which typed dates are read.
namespace SessionSettings {

// libpq's "options" parameter. Given at startup, these outrank the
// database's and the role's own settings (and survive RESET):
// - extra_float_digits=3: floats print with every digit they need to read
//   back as the same value (with 0 or less, 0.3 and 0.1 + 0.2 both print
//   "0.3");
// - array_nulls=on: the NULL an array prints reads back as NULL, not as the
//   text "NULL";
// - standard_conforming_strings=on: backslashes in literals are plain
//   characters.
QByteArray startupOptions();

// Sent once right after the connection opens: dates print in ISO form (the
// grid relies on it) while the date order the database or the role chose
// still decides how typed dates such as 01/02/2024 read. Setting only the
// output style keeps the order in force; a DateStyle given at startup would
// reset it to the server's default.
QByteArray afterConnect();

} // namespace SessionSettings
