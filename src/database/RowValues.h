#pragma once

#include <QList>
#include <QString>
#include <optional>

// A cell is text, or absent for SQL NULL.
using CellValue = std::optional<QString>;
// One row: cells in column order.
using RowValues = QList<CellValue>;
// A page of rows.
using RowList = QList<RowValues>;
