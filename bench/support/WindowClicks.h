#pragma once

#include <QString>

class MainWindow;

// Real mouse clicks on the main window's lists, as a user makes them. Each
// waits (up to ten seconds) for its row to be listed and reports whether it
// found it.
namespace WindowClicks {

// The database's row in the sidebar.
bool clickDatabase(MainWindow *window, const QString &name);
// The table's row in the table browser's list.
bool clickTable(MainWindow *window, const QString &name);

} // namespace WindowClicks
