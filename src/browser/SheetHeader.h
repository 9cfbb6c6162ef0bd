#pragma once

class QPushButton;
class QString;
class QVBoxLayout;

// The top of a sheet: its title in bold on the left, "Cancel" and the button
// that submits the sheet on the right, and a divider underneath.
namespace SheetHeader {

void addTo(QVBoxLayout *layout, const QString &title, QPushButton *cancel, QPushButton *submit);

} // namespace SheetHeader
