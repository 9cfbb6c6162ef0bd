#pragma once

class QHBoxLayout;
class QLabel;
struct ColumnSchema;

// The line over a field's editor: the column's name with its "PK" and "FK"
// badges on the left and, on the right, `detail` (the type or the default)
// in small faint text. `detailStretch` is the stretch the detail gets.
namespace FieldHeader {

QHBoxLayout *create(const ColumnSchema &column, QLabel *detail, int detailStretch);

} // namespace FieldHeader
