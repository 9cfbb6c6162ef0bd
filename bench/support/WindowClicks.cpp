/*
 * Finds a row by name in the sidebar tree or the table list, polling with QTest::qWaitFor for up
 * to 10000 ms until it appears, then scrolls it into view and sends a left click at the centre of
 * its visual rectangle. The search helpers return null when nothing matches, which keeps the wait
 * going; a timeout returns false and sends no click.
 */
#include "WindowClicks.h"

#include "app/MainWindow.h"
#include "shell/ConnectionListView.h"
#include "shell/ContentView.h"
#include "shell/DatabaseRow.h"
#include "shell/TableListView.h"

#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

QTreeWidgetItem *databaseItem(QTreeWidget *list, const QString &name)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *connection = list->topLevelItem(i);
        for (int j = 0; j < connection->childCount(); ++j) {
            // A database row is recognised by the DatabaseRow widget set on the child item's first
            // column; children without one are skipped.
            auto *row = qobject_cast<DatabaseRow *>(list->itemWidget(connection->child(j), 0));
            if (row && row->name() == name)
                return connection->child(j);
        }
    }
    return nullptr;
}

QListWidgetItem *tableItem(QListWidget *list, const QString &name)
{
    // A null list counts as no match, so the wait goes on rather than failing.
    for (int i = 0; list && i < list->count(); ++i) {
        if (list->item(i)->data(Qt::UserRole).toString() == name)
            return list->item(i);
    }
    return nullptr;
}

} // namespace

bool WindowClicks::clickDatabase(MainWindow *window, const QString &name)
{
    QTreeWidget *list = window->contentView()->sidebar()->list();
    QTreeWidgetItem *item = nullptr;
    if (!QTest::qWaitFor([&] { return (item = databaseItem(list, name)) != nullptr; }, 10000))
        return false;
    // Scrolled first so that the item's visual rectangle lies inside the viewport when it is
    // clicked.
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    return true;
}

bool WindowClicks::clickTable(MainWindow *window, const QString &name)
{
    TableListView *area = window->contentView()->detailArea();
    QListWidgetItem *item = nullptr;
    // tableList() is called again in every round, so each round searches whatever list the area
    // holds at that moment.
    if (!QTest::qWaitFor([&] { return (item = tableItem(area->tableList(), name)) != nullptr; }, 10000))
        return false;
    QListWidget *list = area->tableList();
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    return true;
}
