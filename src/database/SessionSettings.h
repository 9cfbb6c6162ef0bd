#pragma once

#include <QByteArray>
#include <QList>

// The server settings every session of this client runs with, sent as one
// statement right after each connect (connection poolers refuse settings in
// the startup packet). A row is identified by the text the server prints for
// its key, sent back later, possibly after the connection was opened again.
//
// Fixed for every session, whatever the database or the role say:
// - extra_float_digits=3: floats print with every digit they need to read
//   back as the same value (with 0 or less, 0.3 and 0.1 + 0.2 both print
//   "0.3");
// - array_nulls=on: the NULL an array prints reads back as NULL, not as the
//   text "NULL";
// - standard_conforming_strings=on: backslashes in literals are plain
//   characters;
// - dates print in ISO form (the grid relies on it). Only the output style
//   is set: the date order the database or the role chose still decides how
//   typed dates such as 01/02/2024 read.
//
// Kept as the first connect of a session found them: the date order, the
// time zone, IntervalStyle, bytea_output, lc_monetary and search_path stay
// as the database and the role set them, and a connection opened again
// after a loss is given the values the first one had, so that a key printed
// before the loss (an interval under sql_standard, an amount of money under
// the database's currency format, a name looked up on the search path)
// names the same row when it is sent back after it.
//
// A connection pooler in transaction mode runs each transaction on whichever
// server connection is free, which may never have been given these
// settings. Every statement that reads rows whose text is sent back (a page
// and its count) and every write sets them again for its own transaction
// (forTransaction()).
namespace SessionSettings {

// The statement of a session's first connect. It applies the fixed settings
// and returns one row: the kept settings' values, in the order of
// keptSettingCount() columns at its end.
QByteArray firstConnect();
// How many columns at the end of firstConnect()'s row hold kept values.
int keptSettingCount();
// The statement of every later connect: the fixed settings, and the kept
// values (as firstConnect() returned them) bound to $1, $2, ... in order.
QByteArray reconnect();
// The same settings as reconnect(), with the same values bound, for the
// current transaction only: they end with it.
QByteArray forTransaction();
// Before the kept values are known: the fixed settings and the ISO output
// style, for the current transaction only.
QByteArray fixedForTransaction();

} // namespace SessionSettings
