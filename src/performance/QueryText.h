#pragma once

#include <QString>

// Statement texts in table cells and on the clipboard.
namespace QueryText {

// What a cell shows of a statement: at most `maxLines` lines of at most
// `maxLineLength` characters each, from the first line that is not blank,
// with "…" where text was cut. Very long
// statements stay cheap to lay out; the full text is shown elsewhere.
QString cellText(const QString &query, int maxLines, int maxLineLength = 300);

// Replaces the clipboard's contents with `query` as plain text.
void copyToClipboard(const QString &query);

} // namespace QueryText
