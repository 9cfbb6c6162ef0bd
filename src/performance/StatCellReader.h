#pragma once

#include "database/RowValues.h"

#include <QString>
#include <optional>

// How the statistics service reads the text cells of its result rows.
namespace StatCellReader {

// The cell's text, empty for NULL.
QString text(const CellValue &cell);
// A whole decimal number: optional sign, ASCII digits, nothing else, within
// the signed 64-bit range.
std::optional<qint64> integer(const CellValue &cell);
// A number as C's strtod reads it in the C locale, consuming the whole
// text; empty text or leading white space is not a number.
std::optional<double> floatingPoint(const CellValue &cell);

} // namespace StatCellReader
