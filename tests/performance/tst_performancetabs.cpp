// The five tab views: what they show for given lists, sorting, selection,
// copying and their buttons, driven with clicks.
#include "performance/CacheRatesModel.h"
#include "performance/CacheRatesTab.h"
#include "performance/ConnectionsModel.h"
#include "performance/ConnectionsTab.h"
#include "performance/HitRateDelegate.h"
#include "performance/IndexHealthTab.h"
#include "performance/IndexRow.h"
#include "performance/QueryConfigurationPanel.h"
#include "performance/QueryDetailPanel.h"
#include "performance/QueryInstallPanel.h"
#include "performance/QueryStatsModel.h"
#include "performance/QueryStatsTab.h"
#include "performance/RatioBar.h"
#include "performance/SeqScanRow.h"
#include "performance/SessionActionsDelegate.h"
#include "performance/StatStyle.h"
#include "performance/StatsPlaceholder.h"
#include "performance/StatsTableView.h"
#include "performance/TableStatsModel.h"
#include "performance/TableStatsTab.h"
#include "ui/ActionButton.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QToolTip>
#include <QHelpEvent>
#include <QStyle>

#include <cmath>

using Status = PerformanceService::StatStatementsStatus;

namespace {
// Builds a QueryStat with a new id, 3 calls and 3 rows, and a hit percent of 99 unless
// std::nullopt is passed. Note that the braces take total before mean, the reverse of the
// parameter order.
QueryStat queryStat(const QString &query, double meanMs, double totalMs, std::optional<double> hit = 99.0)
{
    return QueryStat{QUuid::createUuid(), query, 3, totalMs, meanMs, 3, hit};
}

// An active session with a running query, and an idle one.
QList<ActiveConnection> twoSessions()
{
    return {{12345, QStringLiteral("bob"), QStringLiteral("db"), QStringLiteral("active"), QStringLiteral("SELECT 1"),
             1.0},
            {7, QStringLiteral("eve"), QStringLiteral("db"), QStringLiteral("idle"), QStringLiteral("COMMIT"),
             std::nullopt}};
}

// Gives every tab the same 900×500 size so that column widths and cell rectangles are repeatable.
// The calling test fails if the window is never exposed.
template <typename Widget>
void showAndWait(Widget &widget)
{
    widget.resize(900, 500);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
}

// Reads the display text of one column row by row from the view's model, that is, in the order on
// screen.
QStringList columnTexts(QAbstractItemView *view, int column)
{
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        texts.append(view->model()->index(row, column).data().toString());
    return texts;
}

// When no colour is set, ForegroundRole converts to an invalid QColor, so tests that expect no
// colour check isValid() instead.
QColor foreground(QAbstractItemModel *model, int row, int column)
{
    return model->index(row, column).data(Qt::ForegroundRole).value<QColor>();
}

// Clicks mid-section, 5 pixels below the header's top, as a user does to sort by that column or
// reverse its order.
void clickHeader(QTableView *table, int column)
{
    QHeaderView *header = table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 5));
}

// Clicks the centre of the row's column-1 cell; Ctrl adds the row to the selection instead of
// replacing it.
void clickRow(QTableView *table, int row, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers,
                      table->visualRect(table->model()->index(row, 1)).center());
}

// Opens the context menu at `position` of the table and returns the menu
// that popped up, if any.
QMenu *openContextMenu(QTableView *table, QPoint position)
{
    // sendEvent delivers the event synchronously, so the popup, if one opened, is already active;
    // otherwise the lookup returns null.
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, table->viewport()->mapToGlobal(position));
    QCoreApplication::sendEvent(table->viewport(), &event);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// The width the column's widest cell needs, as the view measures it.
int neededWidth(QAbstractItemView *view, int column)
{
    return view->sizeHintForColumn(column);
}

// Chooses which tab countColumnsFitHugeCounts builds for a data row.
enum class CountTab { tableStats, cacheRates };

// The contrast ratio of two colours as the accessibility guidelines define it.
qreal wcagContrast(const QColor &a, const QColor &b)
{
    // Relative luminance: each sRGB channel is linearised, then weighted 0.2126, 0.7152 and
    // 0.0722.
    auto luminance = [](const QColor &color) {
        auto channel = [](qreal c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
    };
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    // The lighter luminance goes over the darker, each plus 0.05, so the ratio runs from 1 for
    // equal colours to 1.05 / 0.05 = 21 for white on black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Sessions 101, 202 and 303, in that order.
QList<ActiveConnection> threeSessions()
{
    QList<ActiveConnection> sessions;
    // Each query text carries its pid, for example "SELECT 303", so a copied query shows which row
    // it came from.
    for (qint64 pid : {101, 202, 303})
        sessions.append({pid, QStringLiteral("bob"), QStringLiteral("db"), QStringLiteral("active"),
                         QStringLiteral("SELECT %1").arg(pid), 1.0});
    return sessions;
}

// Opens the row menu of `row` the way the user does: a right click on the
// row, or the menu key on the current row.
QMenu *openRowMenu(QTableView *table, int row, bool keyboard)
{
    if (keyboard) {
        // On failure QCOMPARE expands to a bare return, which cannot compile in a function
        // returning QMenu *. Wrapping it in a void lambda avoids that: the failure is still
        // recorded and the helper carries on.
        [&] { QCOMPARE(table->currentIndex().row(), row); }();
        // The menu key acts on the current index, wherever the mouse is.
        QTest::keyClick(table, Qt::Key_Menu);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }
    const QPoint position = table->visualRect(table->model()->index(row, 1)).center();
    // A real right press and release come first, then the context menu event at the same point, as
    // a mouse would produce them.
    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, position);
    return openContextMenu(table, position);
}

// Clicks the item of `menu` with this text.
void chooseMenuItem(QMenu *menu, const QString &text)
{
    // The click lands inside the action's geometry, so the menu's own mouse handling triggers the
    // action and closes the menu.
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    // A missing item fails the test and names the text that was looked for.
    QFAIL(qPrintable(QStringLiteral("no menu item ") + text));
}

// Separators show up in the list as empty strings.
QStringList actionTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts.append(action->text());
    return texts;
}
} // namespace

// Builds each tab widget straight from lists of stat structs, shows it at a fixed size and drives
// it with synthetic mouse and key events. Results are read from the table's model, from children
// found by object name, from signal spies and from the clipboard.
class TestPerformanceTabs : public QObject {
    Q_OBJECT

private slots:
    // Only installed shows statistics, and with no rows it shows the placeholder. Every other
    // status shows its own panel, whatever rows are given.
    void queryStatsContentByStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("shows");
        QTest::newRow("installed, no rows") << int(Status::installed) << 0 << "empty";
        QTest::newRow("installed, rows") << int(Status::installed) << 2 << "table";
        QTest::newRow("can install, rows ignored") << int(Status::canInstall) << 2 << "install";
        QTest::newRow("needs config, rows ignored") << int(Status::needsConfig) << 2 << "config";
    }
    // For each status exactly one of these exists: the placeholder, the table together with its
    // reset button, the install panel or the configuration panel.
    void queryStatsContentByStatus()
    {
        QFETCH(int, status);
        QFETCH(int, rows);
        QFETCH(QString, shows);
        QList<QueryStat> stats;
        for (int i = 0; i < rows; ++i)
            stats.append(queryStat(QStringLiteral("SELECT %1").arg(i), i, i));
        QueryStatsTab tab(stats, Status(status));
        auto *placeholder = tab.findChild<StatsPlaceholder *>();
        QCOMPARE(placeholder != nullptr, shows == QLatin1String("empty"));
        if (placeholder) {
            QCOMPARE(placeholder->title(), QStringLiteral("No Query Data"));
            QCOMPARE(placeholder->description(), QStringLiteral("Run some queries to populate pg_stat_statements."));
        }
        QCOMPARE(tab.table() != nullptr, shows == QLatin1String("table"));
        QCOMPARE(tab.findChild<ActionButton *>(QStringLiteral("resetStats")) != nullptr, shows == QLatin1String("table"));
        QCOMPARE(tab.findChild<QueryInstallPanel *>() != nullptr, shows == QLatin1String("install"));
        QCOMPARE(tab.findChild<QueryConfigurationPanel *>() != nullptr, shows == QLatin1String("config"));
    }

    void queryTableCellsAndCount()
    {
        QList<QueryStat> stats{queryStat(QStringLiteral("SELECT a"), 0.5, 500, std::nullopt),
                               queryStat(QStringLiteral("SELECT b"), 1000, 60000, 89.96),
                               queryStat(QStringLiteral("SELECT c"), 20, 3600000, 90.0)};
        // A seven-digit call count checks that the Calls column uses the default locale's number
        // format.
        stats[2].calls = 1234567;
        QueryStatsTab tab(stats, Status::installed);
        showAndWait(tab);
        QCOMPARE(tab.findChild<QLabel *>(QStringLiteral("queryCount"))->text(), QStringLiteral("3 queries"));
        // Initially by mean time, largest first, whatever the given order.
        QCOMPARE(columnTexts(tab.table(), 0), QStringList({"SELECT b", "SELECT c", "SELECT a"}));
        // Durations change unit by size, each with one decimal: 0.5 ms stays 0.5ms, 1000 ms reads
        // 1.0s, 60000 ms reads 1.0m and 3600000 ms reads 1.0h.
        QCOMPARE(columnTexts(tab.table(), 2), QStringList({"1.0s", "20.0ms", "0.5ms"}));
        QCOMPARE(columnTexts(tab.table(), 3), QStringList({"1.0m", "1.0h", "0.5s"}));
        // The hit percent shows one decimal; a stat without one shows an em dash.
        QCOMPARE(columnTexts(tab.table(), 5), QStringList({"90.0%", "90.0%", "\u2014"}));
        QCOMPARE(tab.table()->model()->index(1, 1).data().toString(), QLocale().toString(qint64(1234567)));
        QAbstractItemModel *model = tab.table()->model();
        QCOMPARE(foreground(model, 0, 5), StatStyle::red());  // 89.96 rounds to 90.0 but is below 90
        // Exactly 90.0 gets no colour, while a missing percent, in row 2, is drawn in the tertiary
        // colour.
        QVERIFY(!model->index(1, 5).data(Qt::ForegroundRole).isValid());
        QCOMPARE(foreground(model, 2, 5), StatStyle::tertiary(QApplication::palette()));
    }

    // Counts of a million and more keep every digit: their columns are at
    // least as wide as the widest cell needs.
    void largeCountsShowWhole()
    {
        // US English groups thousands with commas, which makes the count texts longer.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QList<QueryStat> stats{queryStat(QStringLiteral("SELECT a"), 1, 1), queryStat(QStringLiteral("SELECT b"), 2, 2)};
        stats[0].calls = 1000000;
        // 12345678901 has eleven digits, fourteen characters once grouped.
        stats[1].rows = 12345678901;
        QueryStatsTab tab(stats, Status::installed);
        showAndWait(tab);
        for (int column : {int(QueryStatsModel::callsColumn), int(QueryStatsModel::rowsColumn)}) {
            QVERIFY2(neededWidth(tab.table(), column) <= tab.table()->columnWidth(column),
                     qPrintable(QStringLiteral("column %1 needs %2, shows %3")
                                    .arg(column)
                                    .arg(neededWidth(tab.table(), column))
                                    .arg(tab.table()->columnWidth(column))));
        }
        // The Mean Time column keeps its 90 pixels while the count columns widen.
        QCOMPARE(tab.table()->columnWidth(QueryStatsModel::meanTimeColumn), 90);
    }

    // The label reads "N queries" with the bare number and no singular form, so a single stat
    // shows "1 queries".
    void hundredRowsCountWithoutGrouping()
    {
        QList<QueryStat> stats;
        for (int i = 0; i < 100; ++i)
            stats.append(queryStat(QStringLiteral("SELECT %1").arg(i), i, i));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QueryStatsTab tab(stats, Status::installed);
        QCOMPARE(tab.findChild<QLabel *>(QStringLiteral("queryCount"))->text(), QStringLiteral("100 queries"));
        QueryStatsTab single({stats.first()}, Status::installed);
        QCOMPARE(single.findChild<QLabel *>(QStringLiteral("queryCount"))->text(), QStringLiteral("1 queries"));
    }

    void sortingAndSelection()
    {
        // Mean times 5, 50 and 1 against total times 100, 1 and 1000 make sorting by mean and
        // sorting by total give different orders.
        QueryStatsTab tab({queryStat(QStringLiteral("SELECT b"), 5, 100), queryStat(QStringLiteral("SELECT a"), 50, 1),
                           queryStat(QStringLiteral("SELECT c"), 1, 1000)},
                          Status::installed);
        showAndWait(tab);
        QTableView *table = tab.table();
        QVERIFY(!tab.detailPanel());

        clickHeader(table, QueryStatsModel::cacheHitColumn); // not sortable
        // Still sorted by mean, largest first: a (50), b (5), c (1). The sort indicator stays on
        // Mean Time.
        QCOMPARE(columnTexts(table, 0), QStringList({"SELECT a", "SELECT b", "SELECT c"}));
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), int(QueryStatsModel::meanTimeColumn));

        // The first click on Total Time sorts ascending (a 1, b 100, c 1000); the second reverses
        // it.
        clickHeader(table, QueryStatsModel::totalTimeColumn);
        QCOMPARE(columnTexts(table, 0), QStringList({"SELECT a", "SELECT b", "SELECT c"}));
        clickHeader(table, QueryStatsModel::totalTimeColumn);
        QCOMPARE(columnTexts(table, 0), QStringList({"SELECT c", "SELECT b", "SELECT a"}));
        clickHeader(table, QueryStatsModel::queryColumn);
        QCOMPARE(columnTexts(table, 0), QStringList({"SELECT a", "SELECT b", "SELECT c"}));

        // Two selected rows: the panel shows the higher one; reversing the
        // sort switches it to the other.
        clickRow(table, 0);
        clickRow(table, 2, Qt::ControlModifier);
        QVERIFY(tab.detailPanel());
        // Rows 0 and 2 hold SELECT a and SELECT c, and the panel shows the upper one.
        QCOMPARE(tab.detailPanel()->stat().query, QStringLiteral("SELECT a"));
        clickHeader(table, QueryStatsModel::queryColumn);
        QCOMPARE(columnTexts(table, 0), QStringList({"SELECT c", "SELECT b", "SELECT a"}));
        // The descending sort puts SELECT c on top, and the panel follows it.
        QCOMPARE(tab.detailPanel()->stat().query, QStringLiteral("SELECT c"));
        table->clearSelection();
        // With nothing selected, detailPanel() returns null.
        QVERIFY(!tab.detailPanel());
    }

    // The cell shows a shortened preview: under 400 characters, one line break and a trailing
    // ellipsis. The detail panel, its copy button and the row menu's Copy Query all give the full
    // text of more than 5000 characters.
    void longQueriesAreShortenedButCopiedWhole()
    {
        QString query = QStringLiteral("SELECT\n  ") + QString(5000, QLatin1Char('x')) + QStringLiteral("\nFROM t\nWHERE 1=1");
        QueryStatsTab tab({queryStat(query, 1, 1)}, Status::installed);
        showAndWait(tab);
        const QString cell = tab.table()->model()->index(0, 0).data().toString();
        QVERIFY(cell.size() < 400);
        QCOMPARE(cell.count(QLatin1Char('\n')), 1);
        QVERIFY(cell.endsWith(QChar(0x2026)));

        clickRow(tab.table(), 0);
        QVERIFY(tab.detailPanel());
        QCOMPARE(tab.detailPanel()->shownText(), query);
        // The clipboard is filled with other text first, so the comparison proves that the copy
        // wrote it.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(tab.detailPanel()->copyButton(), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), query);

        QApplication::clipboard()->setText(QStringLiteral("before"));
        QMenu *menu = openContextMenu(tab.table(), tab.table()->visualRect(tab.table()->model()->index(0, 1)).center());
        QVERIFY(menu);
        QCOMPARE(actionTexts(menu), QStringList{QStringLiteral("Copy Query")});
        // The action is triggered directly rather than clicked, and the menu is then closed so no
        // popup outlives the test.
        menu->actions().first()->trigger();
        menu->close();
        QCOMPARE(QApplication::clipboard()->text(), query);
    }

    void contextMenuOutsideRowsIsEmpty()
    {
        QueryStatsTab tab({queryStat(QStringLiteral("SELECT 1"), 1, 1)}, Status::installed);
        showAndWait(tab);
        // A point 5 pixels above the viewport's bottom lies below the single row, so no menu
        // opens.
        QVERIFY(!openContextMenu(tab.table(), QPoint(20, tab.table()->viewport()->height() - 5)));
        // rowMenu gives an empty menu, not null, both for an id not in the list and for no ids;
        // the test owns each menu.
        std::unique_ptr<QMenu> unknown(tab.rowMenu({QUuid::createUuid()}, nullptr));
        QVERIFY(unknown->isEmpty());
        std::unique_ptr<QMenu> none(tab.rowMenu({}, nullptr));
        QVERIFY(none->isEmpty());
    }

    // Each button emits its request once, straight away: the spies are read right after the click
    // without waiting.
    void resetAndInstallCallAtOnce()
    {
        QueryStatsTab tab({queryStat(QStringLiteral("SELECT 1"), 1, 1)}, Status::installed);
        showAndWait(tab);
        QSignalSpy reset(&tab, &QueryStatsTab::resetRequested);
        QTest::mouseClick(tab.findChild<ActionButton *>(QStringLiteral("resetStats")), Qt::LeftButton);
        QCOMPARE(reset.size(), 1);

        QueryStatsTab installTab({}, Status::canInstall);
        showAndWait(installTab);
        QSignalSpy install(&installTab, &QueryStatsTab::installRequested);
        QTest::mouseClick(installTab.findChild<QueryInstallPanel *>()->installButton(), Qt::LeftButton);
        QCOMPARE(install.size(), 1);
    }

    void indexHealth()
    {
        // Only indexes with zero scans are candidates: orders_status_idx and odd"name, but not
        // orders_used_idx with 3 scans. That gives two IndexRows, in the given order.
        const QList<IndexStat> indexes{
            {QUuid::createUuid(), QStringLiteral("orders"), QStringLiteral("orders_status_idx"), 0, 16384, QStringLiteral("public")},
            {QUuid::createUuid(), QStringLiteral("orders"), QStringLiteral("orders_used_idx"), 3, 8192, QStringLiteral("public")},
            {QUuid::createUuid(), QStringLiteral("t"), QStringLiteral("odd\"name"), 0, 8192, QStringLiteral("my.schema")}};
        // The fill is the seq share of all scans across a 60-pixel bar. 300 seq against 100 index
        // scans is 300 / 400 × 60 = 45; 150 against 0 fills all 60; 0 against 0 fills nothing.
        const QList<SeqScanStat> tables{{QUuid::createUuid(), QStringLiteral("events"), 300, 100},
                                        {QUuid::createUuid(), QStringLiteral("logs"), 150, 0},
                                        {QUuid::createUuid(), QStringLiteral("idle"), 0, 0}};
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        IndexHealthTab tab(indexes, tables);
        showAndWait(tab);
        const QList<IndexRow *> rows = tab.findChildren<IndexRow *>();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(tab.findChild<QWidget *>(QStringLiteral("unusedIndexesHeader"))->findChild<QLabel *>(QStringLiteral("count"))->text(),
                 QStringLiteral("2"));
        QCOMPARE(rows[0]->findChild<QLabel *>(QStringLiteral("indexName"))->text(), QStringLiteral("orders_status_idx"));
        QCOMPARE(rows[0]->findChild<QLabel *>(QStringLiteral("tableName"))->text(), QStringLiteral("orders"));
        // 16384 bytes shows as 16 KB, that is, 16384 / 1024.
        QCOMPARE(rows[0]->findChild<QLabel *>(QStringLiteral("indexSize"))->text(), QStringLiteral("16 KB"));
        // The schema and the index are each quoted, and the statement ends in a semicolon.
        QCOMPARE(rows[0]->findChild<QLabel *>(QStringLiteral("dropStatement"))->text(),
                 QStringLiteral("DROP INDEX \"public\".\"orders_status_idx\";"));
        // A double quote inside a name is doubled, so the text is valid SQL.
        QCOMPARE(rows[1]->findChild<QLabel *>(QStringLiteral("dropStatement"))->text(),
                 QStringLiteral("DROP INDEX \"my.schema\".\"odd\"\"name\";"));
        // The statement can be selected with the mouse, for copying.
        QVERIFY(rows[0]->findChild<QLabel *>(QStringLiteral("dropStatement"))->textInteractionFlags()
                & Qt::TextSelectableByMouse);

        const QList<SeqScanRow *> seqRows = tab.findChildren<SeqScanRow *>();
        QCOMPARE(seqRows.size(), 3);
        QCOMPARE(seqRows[0]->ratioBar()->width(), 60);
        QCOMPARE(seqRows[0]->ratioBar()->fillWidth(), 45.0);
        QCOMPARE(seqRows[1]->ratioBar()->fillWidth(), 60.0);
        QCOMPARE(seqRows[2]->ratioBar()->fillWidth(), 0.0);
        QCOMPARE(seqRows[0]->findChild<QLabel *>(QStringLiteral("seqScans"))->text(), QStringLiteral("Seq: 300"));

        // A tab with no indexes; its seq-scan count uses the locale's grouping, 12,345 under US
        // English.
        IndexHealthTab bigCounts({}, {{QUuid::createUuid(), QStringLiteral("t"), 12345, 2}});
        QCOMPARE(bigCounts.findChild<SeqScanRow *>()->findChild<QLabel *>(QStringLiteral("seqScans"))->text(),
                 QStringLiteral("Seq: 12,345"));
    }

    // Both rows leave no unused index: an empty list, and one index that was scanned once.
    void indexHealthEmptySections_data()
    {
        QTest::addColumn<QList<IndexStat>>("indexes");
        QTest::newRow("no candidates") << QList<IndexStat>{};
        QTest::newRow("all candidates scanned")
            << QList<IndexStat>{{QUuid::createUuid(), QStringLiteral("t"), QStringLiteral("i"), 1, 8192}};
    }
    // With nothing to list, each section shows its empty text and its header count reads 0, so "0"
    // appears twice.
    void indexHealthEmptySections()
    {
        QFETCH(QList<IndexStat>, indexes);
        IndexHealthTab tab(indexes, {});
        QStringList texts;
        for (QLabel *label : tab.findChildren<QLabel *>())
            texts.append(label->text());
        QVERIFY(texts.contains(QStringLiteral("No unused indexes found.")));
        QVERIFY(texts.contains(QStringLiteral("No tables with high sequential scan rates.")));
        QCOMPARE(texts.count(QStringLiteral("0")), 2);
        QVERIFY(tab.findChildren<IndexRow *>().isEmpty());
    }

    void tableStats()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        auto stat = [](const char *name, qint64 live, qint64 dead) {
            TableStat s;
            s.id = QUuid::createUuid();
            s.tableName = QString::fromUtf8(name);
            s.liveRows = live;
            s.deadRows = dead;
            return s;
        };
        // Dead rows as a share of live plus dead: exact is 20 / 100 = 20 %, with no note and no
        // colour, while bloated is 21 / 100 = 21 %, which gets the note and an orange Dead Rows
        // cell. empty, with 0 live rows and 500 dead, gets no note.
        QList<TableStat> stats{stat("exact", 80, 20), stat("bloated", 79, 21), stat("empty", 0, 500),
                               stat("big", 1234567, 0), stat("fresh", 1, 0)};
        // A vacuum 8 days old is orange and one 6 days old is secondary, but an analyze 8 days old
        // is still secondary, so the two columns are flagged at different ages. A missing date
        // reads Never in red in both.
        stats[1].lastVacuum = now.addDays(-8);
        stats[1].lastAnalyze = now.addDays(-8);
        stats[4].lastVacuum = now.addDays(-6);
        // 1540000 bytes shows as 1.5 MB.
        stats[3].totalSizeBytes = 1540000;
        TableStatsTab tab(stats);
        showAndWait(tab);
        QAbstractItemModel *model = tab.table()->model();
        QVERIFY(!model->index(0, 0).data(TableStatsModel::bloatNoteRole).isValid());
        QVERIFY(!model->index(0, 3).data(Qt::ForegroundRole).isValid());
        QCOMPARE(model->index(1, 0).data(TableStatsModel::bloatNoteRole).toString(),
                 QStringLiteral("High bloat \u2013 consider VACUUM"));
        QCOMPARE(foreground(model, 1, 3), StatStyle::orange());
        QVERIFY(!model->index(2, 0).data(TableStatsModel::bloatNoteRole).isValid());
        QCOMPARE(model->index(3, 2).data().toString(), QStringLiteral("1,234,567"));
        QCOMPARE(model->index(3, 1).data().toString(), QStringLiteral("1.5 MB"));
        QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("Never"));
        QCOMPARE(foreground(model, 0, 4), StatStyle::red());
        QCOMPARE(foreground(model, 0, 5), StatStyle::red());
        QCOMPARE(model->index(1, 4).data().toString(), QStringLiteral("1 wk. ago"));
        QCOMPARE(foreground(model, 1, 4), StatStyle::orange());
        QCOMPARE(foreground(model, 1, 5), StatStyle::secondary(QApplication::palette()));
        QCOMPARE(foreground(model, 4, 4), StatStyle::secondary(QApplication::palette()));

        // An empty list gives a No Tables placeholder with no description, and no table at all.
        TableStatsTab empty({});
        auto *placeholder = empty.findChild<StatsPlaceholder *>();
        QVERIFY(placeholder);
        QCOMPARE(placeholder->title(), QStringLiteral("No Tables"));
        QVERIFY(placeholder->description().isEmpty());
        QVERIFY(!empty.table());
    }

    void connections()
    {
        // The durations 30.0 and 30.1 seconds show that only the longer one is orange. The state
        // "active" is green but "Active" is secondary, so the state match is case-sensitive. The
        // third session has no duration and no query.
        QList<ActiveConnection> sessions{{12345, QStringLiteral("bob"), QStringLiteral("db"), QStringLiteral("active"),
                                          QStringLiteral("SELECT pg_sleep(60)"), 30.0},
                                         {7, QStringLiteral("eve"), QStringLiteral("db"), QStringLiteral("Active"),
                                          QStringLiteral("SELECT 1\nFROM t"), 30.1},
                                         {8, QStringLiteral("amy"), QStringLiteral("db"), QString(), QString(), std::nullopt}};
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ConnectionsTab tab(sessions);
        showAndWait(tab);
        QAbstractItemModel *model = tab.table()->model();
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("12345"));
        QCOMPARE(foreground(model, 0, 2), StatStyle::green());
        QCOMPARE(foreground(model, 1, 2), StatStyle::secondary(QApplication::palette()));
        QVERIFY(!model->index(0, 3).data(Qt::ForegroundRole).isValid());
        QCOMPARE(foreground(model, 1, 3), StatStyle::orange());
        // A missing duration shows an em dash in the tertiary colour.
        QCOMPARE(model->index(2, 3).data().toString(), QStringLiteral("\u2014"));
        QCOMPARE(foreground(model, 2, 3), StatStyle::tertiary(QApplication::palette()));
        // Only the first line of a multi-line query is shown, followed by an ellipsis.
        QCOMPARE(model->index(1, 4).data().toString(), QStringLiteral("SELECT 1\u2026"));

        // Copy Query: the full text of the row the menu was opened on.
        clickRow(tab.table(), 0);
        clickRow(tab.table(), 1, Qt::ControlModifier);
        // Rows 0 and 1 are selected and the menu opens on row 1; Copy Query takes row 1's full
        // query, line break included.
        QMenu *menu = openContextMenu(tab.table(), tab.table()->visualRect(model->index(1, 1)).center());
        QVERIFY(menu);
        // Copy Query, a separator, then the two session actions.
        QCOMPARE(actionTexts(menu), (QStringList{"Copy Query", QString(), "Cancel Query", "Kill Connection"}));
        menu->actions().first()->trigger();
        menu->close();
        QCOMPARE(QApplication::clipboard()->text(), sessions[1].query);
        // Below the rows no menu opens.
        QVERIFY(!openContextMenu(tab.table(), QPoint(20, tab.table()->viewport()->height() - 5)));

        // With no sessions, showsPlaceholder() is true and the placeholder has its own title and
        // description.
        ConnectionsTab empty({});
        QVERIFY(empty.showsPlaceholder());
        QCOMPARE(empty.findChild<StatsPlaceholder *>()->title(), QStringLiteral("No Active Connections"));
        QCOMPARE(empty.findChild<StatsPlaceholder *>()->description(),
                 QStringLiteral("No other sessions are connected to this database."));
    }

    // The row buttons are drawn by the table; real clicks at their places
    // act on that row's session at once and leave the selection alone.
    void connectionButtons()
    {
        ConnectionsTab tab(twoSessions());
        showAndWait(tab);
        StatsTableView *table = tab.table();
        clickRow(table, 0);
        QSignalSpy cancel(&tab, &ConnectionsTab::cancelQueryRequested);
        QSignalSpy kill(&tab, &ConnectionsTab::terminateConnectionRequested);
        // The buttons are read from the rectangles buttonRect gives for row 1's actions cell. Both
        // must lie inside the cell without overlapping, so each click reaches only one of them.
        const QRect cell = table->visualRect(table->model()->index(1, ConnectionsModel::actionsColumn));
        const QRect killRect = SessionActionsDelegate::buttonRect(cell, SessionActionsDelegate::Action::kill);
        const QRect cancelRect = SessionActionsDelegate::buttonRect(cell, SessionActionsDelegate::Action::cancel);
        QVERIFY(cell.contains(killRect) && cell.contains(cancelRect) && !killRect.intersects(cancelRect));

        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, killRect.center());
        QCOMPARE(kill.size(), 1);
        // Row 0 is selected, yet row 1's buttons emit row 1's pid, 7.
        QCOMPARE(kill.first().first().toLongLong(), 7);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cancelRect.center());
        QCOMPARE(cancel.size(), 1);
        QCOMPARE(cancel.first().first().toLongLong(), 7);
        // The button clicks did not move the selection off 12345.
        QCOMPARE(tab.selectedIds(), QList<qint64>{12345});

        // Pressed on one button, released on the other: no click.
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, killRect.center());
        QTest::mouseMove(table->viewport(), cancelRect.center());
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, cancelRect.center());
        QCOMPARE(kill.size(), 1);
        QCOMPARE(cancel.size(), 1);
        // Beside the buttons the row is selected as usual.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 1, cell.center().y()));
        QCOMPARE(tab.selectedIds(), QList<qint64>{7});
        // The click beside the buttons emitted nothing.
        QCOMPARE(kill.size() + cancel.size(), 2);

        // Hovering a button draws its highlight.
        auto render = [table] {
            QImage image(table->viewport()->size(), QImage::Format_ARGB32);
            table->viewport()->render(&image);
            return image;
        };
        const QRect otherCell = table->visualRect(table->model()->index(0, ConnectionsModel::actionsColumn));
        const QRect hovered = SessionActionsDelegate::buttonRect(otherCell, SessionActionsDelegate::Action::cancel);
        // Three pixels right of and two below the button's top-left corner, inside the button.
        const QPoint corner = hovered.topLeft() + QPoint(3, 2);
        const QColor before = render().pixelColor(corner);
        QTest::mouseMove(table->viewport(), hovered.center());
        // QTRY_VERIFY polls because the hover repaint comes through the event loop.
        QTRY_VERIFY(render().pixelColor(corner) != before);
    }

    // Long states and statements that start with a line break read in full.
    void connectionTexts()
    {
        ConnectionsTab tab({{1, QStringLiteral("bob"), QStringLiteral("db"), QStringLiteral("idle in transaction (aborted)"),
                             QStringLiteral("\n  \n\tSELECT pending\nFROM t"), 2.0},
                            {2, QStringLiteral("eve"), QStringLiteral("db"), QStringLiteral("idle in transaction"),
                             QStringLiteral("\r\nCOMMIT"), std::nullopt}});
        showAndWait(tab);
        QAbstractItemModel *model = tab.table()->model();
        // The first statement's leading blank lines show as a single space before SELECT pending,
        // with an ellipsis for the dropped FROM line. The second's \r\n shows as nothing, and
        // COMMIT, its only line, gets no ellipsis.
        QCOMPARE(model->index(0, ConnectionsModel::queryColumn).data().toString(), QStringLiteral(" SELECT pending\u2026"));
        QCOMPARE(model->index(1, ConnectionsModel::queryColumn).data().toString(), QStringLiteral("COMMIT"));
        // The State column widens to fit "idle in transaction (aborted)".
        const int needed = neededWidth(tab.table(), ConnectionsModel::stateColumn);
        QVERIFY2(needed <= tab.table()->columnWidth(ConnectionsModel::stateColumn),
                 qPrintable(QStringLiteral("needs %1, shows %2").arg(needed).arg(tab.table()->columnWidth(ConnectionsModel::stateColumn))));

        // Short states keep the usual width.
        tab.setConnections({{3, QStringLiteral("amy"), QStringLiteral("db"), QStringLiteral("idle"), QString(), std::nullopt}});
        // Loading rows with only a short state brings the column back to 70 pixels.
        QCOMPARE(tab.table()->columnWidth(ConnectionsModel::stateColumn), 70);
    }

    // Each row names a tab and one of its count or size columns to fill with very large values.
    void countColumnsFitHugeCounts_data()
    {
        QTest::addColumn<CountTab>("tab");
        QTest::addColumn<int>("column");
        QTest::newRow("Table Stats: Live Rows") << CountTab::tableStats << int(TableStatsModel::liveRowsColumn);
        QTest::newRow("Table Stats: Dead Rows") << CountTab::tableStats << int(TableStatsModel::deadRowsColumn);
        QTest::newRow("Table Stats: Size") << CountTab::tableStats << int(TableStatsModel::sizeColumn);
        QTest::newRow("Cache Rates: Hits") << CountTab::cacheRates << int(CacheRatesModel::hitsColumn);
        QTest::newRow("Cache Rates: Reads") << CountTab::cacheRates << int(CacheRatesModel::readsColumn);
    }

    // Every count keeps every digit, whatever a busy server reaches: the
    // text the cell needs fits the column's width.
    void countColumnsFitHugeCounts()
    {
        QFETCH(CountTab, tab);
        QFETCH(int, column);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // 13 digits; grouped under US English, 9,999,999,999,999 is 17 characters.
        const qint64 huge = 9999999999999;
        std::unique_ptr<QWidget> widget;
        StatsTableView *table = nullptr;
        if (tab == CountTab::tableStats) {
            TableStat big;
            big.id = QUuid::createUuid();
            big.tableName = QStringLiteral("events");
            big.totalSizeBytes = 987654321098765;
            big.liveRows = huge;
            big.deadRows = huge;
            // The small row comes first, so the width has to follow the widest row and not just
            // the first one.
            TableStat small = big;
            small.id = QUuid::createUuid();
            small.liveRows = 250000000;
            auto *stats = new TableStatsTab({small, big});
            table = stats->table();
            // widget owns the tab, so it is deleted however the test ends.
            widget.reset(stats);
        } else {
            auto *rates = new CacheRatesTab({{QUuid::createUuid(), QStringLiteral("events"), 0.5, huge, huge},
                                             {QUuid::createUuid(), QStringLiteral("small"), 0.99, 250000000, 7}});
            table = rates->table();
            widget.reset(rates);
        }
        showAndWait(*widget);
        // The padding an item view puts on each side of a cell's text: the style's focus-frame
        // margin plus one pixel.
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, column);
            // Measures with the cell's own FontRole, so a bold or fixed-pitch font is measured as
            // drawn; an unset role gives a default QFont.
            const QFont font = qvariant_cast<QFont>(index.data(Qt::FontRole));
            const int needed = QFontMetrics(font).horizontalAdvance(index.data().toString()) + 2 * margin;
            QVERIFY2(needed <= table->columnWidth(column),
                     qPrintable(QStringLiteral("\"%1\" needs %2 px, the column offers %3")
                                    .arg(index.data().toString())
                                    .arg(needed)
                                    .arg(table->columnWidth(column))));
        }
        // The header's label has to fit as well.
        const int header = table->horizontalHeader()->sectionSizeHint(column);
        QVERIFY(header <= table->columnWidth(column));
    }

    // A role name too long for the User column: the column widens up to a
    // limit, the user can drag it wider, and the cut name reads whole in
    // its tooltip; a short one shows no tooltip.
    void longUserNames()
    {
        const QString longName = QStringLiteral("tarnel_deployment_reporting_role_of_the_nightly_batch_jobs");
        ConnectionsTab tab({{1, longName, QStringLiteral("db"), QStringLiteral("idle"), QString(), std::nullopt},
                            {2, QStringLiteral("tarnel_de"), QStringLiteral("db"), QStringLiteral("idle"), QString(),
                             std::nullopt}});
        showAndWait(tab);
        StatsTableView *table = tab.table();
        const int column = ConnectionsModel::userColumn;
        // The column grows past 80 pixels but stops short of the long name, so the name is cut.
        QVERIFY(table->columnWidth(column) > 80);
        QCOMPARE(table->horizontalHeader()->sectionResizeMode(column), QHeaderView::Interactive);
        QVERIFY(neededWidth(table, column) > table->columnWidth(column));

        const QRect cell = table->visualRect(table->model()->index(0, column));
        // A ToolTip help event at the cell's centre, sent straight to the viewport as hovering
        // would send it.
        QHelpEvent help(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(table->viewport(), &help);
        // QTRY_COMPARE polls until the tooltip text is set.
        QTRY_COMPARE(QToolTip::text(), longName);
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());

        // Dragging the column's right edge widens it until the name fits.
        QHeaderView *header = table->horizontalHeader();
        // One pixel inside the section's right edge, where the header starts a resize drag.
        const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
        const int y = header->height() / 2;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        // The drag goes 300 pixels to the right.
        QTest::mouseMove(header->viewport(), QPoint(edge + 300, y));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 300, y));
        QVERIFY(neededWidth(table, column) <= table->columnWidth(column));

        const QRect shortCell = table->visualRect(table->model()->index(1, column));
        QHelpEvent shortHelp(QEvent::ToolTip, shortCell.center(), table->viewport()->mapToGlobal(shortCell.center()));
        QApplication::sendEvent(table->viewport(), &shortHelp);
        // A name that fits shows no tooltip.
        QVERIFY(!QToolTip::isVisible());
    }

    // "Cancel" and "Kill" from the keyboard: Right from the Query cell
    // enters the actions cell on Cancel, Right again moves to Kill; Space
    // and Return press the button in focus. Assistive technology reads the
    // cell's buttons by name.
    void sessionActionsByKeyboard()
    {
        ConnectionsTab tab(twoSessions());
        showAndWait(tab);
        StatsTableView *table = tab.table();
        QSignalSpy cancel(&tab, &ConnectionsTab::cancelQueryRequested);
        QSignalSpy kill(&tab, &ConnectionsTab::terminateConnectionRequested);
        table->setFocus(Qt::TabFocusReason);
        // Starts on row 1's Query cell, just left of the actions cell.
        table->setCurrentIndex(table->model()->index(1, ConnectionsModel::queryColumn));
        auto render = [table] {
            QImage image(table->viewport()->size(), QImage::Format_ARGB32);
            table->viewport()->render(&image);
            return image;
        };
        const QRect cell = table->visualRect(table->model()->index(1, ConnectionsModel::actionsColumn));
        // A snapshot of the actions cell before it takes focus, so the focus ring shows up as a
        // pixel difference.
        const QImage outside = render().copy(cell);

        QTest::keyClick(table, Qt::Key_Right);
        QCOMPARE(table->currentIndex().column(), int(ConnectionsModel::actionsColumn));
        QCOMPARE(tab.actionsDelegate()->keyboardAction(), SessionActionsDelegate::Action::cancel);
        const QImage onCancel = render().copy(cell);
        QVERIFY2(onCancel != outside, "no focus ring on Cancel");
        // Space presses Cancel for row 1's pid, 7.
        QTest::keyClick(table, Qt::Key_Space);
        QCOMPARE(cancel.size(), 1);
        QCOMPARE(cancel.first().first().toLongLong(), 7);

        QTest::keyClick(table, Qt::Key_Right);
        QCOMPARE(table->currentIndex().column(), int(ConnectionsModel::actionsColumn));
        QCOMPARE(tab.actionsDelegate()->keyboardAction(), SessionActionsDelegate::Action::kill);
        QVERIFY2(render().copy(cell) != onCancel, "the focus ring did not move to Kill");
        // Return presses Kill the same way.
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(kill.size(), 1);
        QCOMPARE(kill.first().first().toLongLong(), 7);
        // Left steps back from Kill to Cancel inside the cell, and a second Left leaves for the
        // Query column.
        QTest::keyClick(table, Qt::Key_Left);
        QCOMPARE(tab.actionsDelegate()->keyboardAction(), SessionActionsDelegate::Action::cancel);
        QTest::keyClick(table, Qt::Key_Left);
        QCOMPARE(table->currentIndex().column(), int(ConnectionsModel::queryColumn));
        QCOMPARE(cancel.size() + kill.size(), 2);

        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(table);
        QVERIFY(accessible && accessible->tableInterface());
        QAccessibleInterface *actions = accessible->tableInterface()->cellAt(1, ConnectionsModel::actionsColumn);
        QVERIFY(actions);
        // The cell's accessible name lists both buttons, separated by a comma.
        QCOMPARE(actions->text(QAccessible::Name), QStringLiteral("Cancel, Kill"));
    }

    void menuKeyOpensTheRowMenu_data()
    {
        QTest::addColumn<bool>("connections"); // else query statistics
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Connections, menu key") << true << Qt::Key_Menu << Qt::KeyboardModifiers();
        QTest::newRow("Connections, Shift+F10") << true << Qt::Key_F10 << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Query Stats, menu key") << false << Qt::Key_Menu << Qt::KeyboardModifiers();
        QTest::newRow("Query Stats, Shift+F10") << false << Qt::Key_F10 << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }

    // The context menu key and Shift+F10 open the current row's menu, the
    // one a right click opens; on the Connections tab it carries the row's
    // two actions.
    void menuKeyOpensTheRowMenu()
    {
        QFETCH(bool, connections);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        std::unique_ptr<QWidget> widget;
        QTableView *table = nullptr;
        if (connections) {
            auto *tab = new ConnectionsTab({{12345, QStringLiteral("bob"), QStringLiteral("db"),
                                             QStringLiteral("active"), QStringLiteral("SELECT 1"), 1.0},
                                            {7, QStringLiteral("eve"), QStringLiteral("db"), QStringLiteral("idle"),
                                             QStringLiteral("COMMIT"), std::nullopt}});
            table = tab->table();
            widget.reset(tab);
        } else {
            auto *tab = new QueryStatsTab({queryStat(QStringLiteral("SELECT 1"), 2, 2),
                                           queryStat(QStringLiteral("COMMIT"), 1, 1)},
                                          Status::installed);
            table = tab->table();
            widget.reset(tab);
        }
        showAndWait(*widget);
        // The string-based connect works through the QWidget pointer; the spy is only read in the
        // Connections rows.
        QSignalSpy kill(widget.get(), SIGNAL(terminateConnectionRequested(qint64)));
        table->setFocus(Qt::TabFocusReason);
        table->setCurrentIndex(table->model()->index(1, 1));
        QTest::keyClick(table, key, modifiers);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        const QRect row = table->visualRect(table->model()->index(1, 1));
        // The menu's top-left corner lies inside row 1's rectangle in global coordinates, so the
        // menu opens at the current row.
        QVERIFY(QRect(table->viewport()->mapToGlobal(row.topLeft()), row.size()).contains(menu->pos()));
        QCOMPARE(actionTexts(menu).first(), QStringLiteral("Copy Query"));
        if (connections) {
            QCOMPARE(actionTexts(menu), (QStringList{"Copy Query", QString(), "Cancel Query", "Kill Connection"}));
            // The last item is Kill Connection; triggering it emits the row's pid, 7.
            menu->actions().last()->trigger();
            QCOMPARE(kill.size(), 1);
            QCOMPARE(kill.first().first().toLongLong(), 7);
        }
        menu->close();
    }

    void rowMenuActsOnItsRow_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<QString>("item");
        QTest::newRow("right click, Kill Connection") << false << QStringLiteral("Kill Connection");
        QTest::newRow("right click, Cancel Query") << false << QStringLiteral("Cancel Query");
        QTest::newRow("menu key, Kill Connection") << true << QStringLiteral("Kill Connection");
        QTest::newRow("menu key, Cancel Query") << true << QStringLiteral("Cancel Query");
    }

    // 101 clicked, 303 added with Ctrl, the menu opened on 303: its items
    // act on 303, not on the first session of the selection.
    void rowMenuActsOnItsRow()
    {
        QFETCH(bool, keyboard);
        QFETCH(QString, item);
        ConnectionsTab tab(threeSessions());
        showAndWait(tab);
        StatsTableView *table = tab.table();
        QSignalSpy cancel(&tab, &ConnectionsTab::cancelQueryRequested);
        QSignalSpy kill(&tab, &ConnectionsTab::terminateConnectionRequested);
        clickRow(table, 0);
        clickRow(table, 2, Qt::ControlModifier);
        // 101 and 303 are selected, with 303 last.
        QCOMPARE(tab.selectedIds(), (QList<qint64>{101, 303}));

        QMenu *menu = openRowMenu(table, 2, keyboard);
        QVERIFY(menu);
        chooseMenuItem(menu, item);
        // Picks the spy for the chosen item; the sum below proves the other spy stayed silent.
        QSignalSpy &chosen = item == QStringLiteral("Kill Connection") ? kill : cancel;
        // QTRY_COMPARE is used because the menu click may deliver the action through the event
        // loop.
        QTRY_COMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toLongLong(), 303);
        QCOMPARE(cancel.size() + kill.size(), 1);
        // Choosing an item leaves the selection as it was.
        QCOMPARE(tab.selectedIds(), (QList<qint64>{101, 303}));

        // Copy Query copies the same row.
        menu = openRowMenu(table, 2, keyboard);
        QVERIFY(menu);
        chooseMenuItem(menu, QStringLiteral("Copy Query"));
        QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("SELECT 303"));
    }

    void copyQueryCopiesItsRow_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("right click") << false;
        QTest::newRow("menu key") << true;
    }

    // Mean times 3, 2 and 1 sort first, second, third, largest first. With rows 0 and 2 selected,
    // the menu on row 2 copies 'third' and not the first selected row.
    void copyQueryCopiesItsRow()
    {
        QFETCH(bool, keyboard);
        QueryStatsTab tab({queryStat(QStringLiteral("SELECT 'first'"), 3, 3),
                           queryStat(QStringLiteral("SELECT 'second'"), 2, 2),
                           queryStat(QStringLiteral("SELECT 'third'"), 1, 1)},
                          Status::installed);
        showAndWait(tab);
        clickRow(tab.table(), 0);
        clickRow(tab.table(), 2, Qt::ControlModifier);
        QCOMPARE(tab.table()->selectionModel()->selectedRows().size(), 2);
        // The clipboard is cleared so that only the menu's copy can make the comparison pass.
        QApplication::clipboard()->clear();
        QMenu *menu = openRowMenu(tab.table(), 2, keyboard);
        QVERIFY(menu);
        chooseMenuItem(menu, QStringLiteral("Copy Query"));
        QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("SELECT 'third'"));
    }

    void tabLeavesTheTable_data()
    {
        QTest::addColumn<bool>("connections"); // else query statistics
        QTest::addColumn<int>("column");
        QTest::newRow("Query Stats") << false << int(QueryStatsModel::queryColumn);
        QTest::newRow("Connections") << true << int(ConnectionsModel::userColumn);
        QTest::newRow("Connections, actions cell") << true << int(ConnectionsModel::actionsColumn);
    }

    // Tab and Shift+Tab leave a table from any cell; the arrows move inside it.
    void tabLeavesTheTable()
    {
        QFETCH(bool, connections);
        QFETCH(int, column);
        // Line edits before and after the tab give Tab and Shift+Tab somewhere to go.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        layout->addWidget(before);
        QTableView *table = nullptr;
        ConnectionsTab *sessions = nullptr;
        QueryStatsTab *queries = nullptr;
        if (connections) {
            sessions = new ConnectionsTab(threeSessions(), &window);
            table = sessions->table();
            layout->addWidget(sessions);
        } else {
            QList<QueryStat> stats;
            for (int i = 0; i < 100; ++i)
                stats.append(queryStat(QStringLiteral("SELECT %1").arg(i), i, i));
            queries = new QueryStatsTab(stats, Status::installed, &window);
            table = queries->table();
            layout->addWidget(queries);
        }
        auto *after = new QLineEdit(&window);
        layout->addWidget(after);
        showAndWait(window);
        window.activateWindow();
        // Focus changes need an active window.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        table->setFocus(Qt::TabFocusReason);
        table->setCurrentIndex(table->model()->index(1, column));
        QTest::keyClick(table, Qt::Key_Down);
        QCOMPARE(table->currentIndex().row(), 2);
        // The actions cell is the last column, where Right moves between its buttons, so the Right
        // step is skipped.
        if (column != int(ConnectionsModel::actionsColumn)) {
            QTest::keyClick(table, Qt::Key_Right);
            QCOMPARE(table->currentIndex().column(), column + 1);
        }
        const QModelIndex current = table->currentIndex();
        // Waits for the panel of the newly selected statement, so that Tab has it to reach.
        if (queries)
            QTRY_VERIFY(queries->detailPanel() && queries->detailPanel()->isVisible());
        QTest::keyClick(table, Qt::Key_Tab);
        QVERIFY2(window.focusWidget() != table, "Tab stayed in the table");
        // Leaving the table keeps its current cell.
        QCOMPARE(table->currentIndex(), current);
        // The panel of the selected statement comes next, though it was made
        // after the rest of the window.
        if (queries)
            QCOMPARE(window.focusWidget(), queries->detailPanel()->copyButton());
        // Once focus has left, the delegate's keyboard button is Cancel.
        if (sessions)
            QCOMPARE(sessions->actionsDelegate()->keyboardAction(), SessionActionsDelegate::Action::cancel);

        table->setFocus(Qt::TabFocusReason);
        // Shift+Tab arrives as Key_Backtab with Shift held, as it does from a real keyboard.
        QTest::keyClick(table, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(window.focusWidget() != table, "Shift+Tab stayed in the table");
        QCOMPARE(table->currentIndex(), current);
    }

    // The ring on Kill belongs to the cell where the keyboard put it: after
    // a reload of the rows, a click or a move to another row, Space presses
    // Cancel.
    void killRingStaysInItsCell()
    {
        ConnectionsTab tab(threeSessions());
        showAndWait(tab);
        StatsTableView *table = tab.table();
        QSignalSpy cancel(&tab, &ConnectionsTab::cancelQueryRequested);
        QSignalSpy kill(&tab, &ConnectionsTab::terminateConnectionRequested);
        const auto actionsCell = [table](int row) {
            return table->visualRect(table->model()->index(row, ConnectionsModel::actionsColumn));
        };
        // Puts the keyboard ring on Kill in row 0: two Rights from the Query cell.
        const auto ringOnKill = [&] {
            table->setFocus(Qt::TabFocusReason);
            table->setCurrentIndex(table->model()->index(0, ConnectionsModel::queryColumn));
            QTest::keyClick(table, Qt::Key_Right);
            QTest::keyClick(table, Qt::Key_Right);
            QCOMPARE(tab.actionsDelegate()->keyboardAction(), SessionActionsDelegate::Action::kill);
        };

        ringOnKill();
        QTest::keyClick(table, Qt::Key_Down);
        QCOMPARE(table->currentIndex().row(), 1);
        // Moving to another row puts the ring back on Cancel.
        QCOMPARE(tab.actionsDelegate()->keyboardAction(), SessionActionsDelegate::Action::cancel);
        QTest::keyClick(table, Qt::Key_Up);
        // Coming back up does not bring Kill back.
        QCOMPARE(tab.actionsDelegate()->keyboardAction(), SessionActionsDelegate::Action::cancel);

        ringOnKill();
        // The rows are reloaded while the ring is on Kill.
        tab.setConnections(threeSessions());
        // Beside the buttons: the click makes the cell current.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(actionsCell(0).left() + 1, actionsCell(0).center().y()));
        QCOMPARE(table->currentIndex(), table->model()->index(0, ConnectionsModel::actionsColumn));
        QCOMPARE(tab.actionsDelegate()->keyboardAction(), SessionActionsDelegate::Action::cancel);
        // Space in the clicked cell presses Cancel, not the Kill chosen before the reload.
        QTest::keyClick(table, Qt::Key_Space);
        QCOMPARE(kill.size(), 0);
        QCOMPARE(cancel.size(), 1);
    }

    void killIsReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("selected");
        QTest::newRow("light, selected") << false << true;
        QTest::newRow("light, unselected") << false << false;
        QTest::newRow("dark, selected") << true << true;
        QTest::newRow("dark, unselected") << true << false;
    }

    // "Kill" and "Cancel" keep a contrast of at least 4.5:1 on the row
    // under them, a selected (highlighted) row too.
    void killIsReadable()
    {
        QFETCH(bool, dark);
        QFETCH(bool, selected);
        // The style's standard palette is the light case; the dark case replaces base, alternate
        // base, text, window text and highlight.
        QPalette palette = QApplication::style()->standardPalette();
        if (dark) {
            palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
            palette.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
            palette.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
            palette.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
            palette.setColor(QPalette::Highlight, QColor(0x2a, 0x5d, 0xb0));
        }
        QStyleOptionViewItem option;
        option.palette = palette;
        option.state = QStyle::State_Enabled | QStyle::State_Active;
        if (selected)
            option.state |= QStyle::State_Selected;
        // The colour under the buttons is Highlight when selected and Base otherwise, both taken
        // from the Active group to match State_Active.
        const QColor background = palette.color(QPalette::Active, selected ? QPalette::Highlight : QPalette::Base);
        for (auto action : {SessionActionsDelegate::Action::kill, SessionActionsDelegate::Action::cancel}) {
            const QColor ink = SessionActionsDelegate::restingInk(action, option);
            const qreal ratio = wcagContrast(ink, background);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1").arg(ink.name(), background.name())
                                                  .arg(ratio, 0, 'f', 2)));
        }
        // Kill stays red where red reads.
        const QColor kill = SessionActionsDelegate::restingInk(SessionActionsDelegate::Action::kill, option);
        // Red dominates: above both green and blue.
        QVERIFY(kill.red() > kill.green() && kill.red() > kill.blue());
    }

    void cacheRates()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // 0.95 shows uncoloured while 0.9499 is red, so rates from 0.95 up are not flagged; 0.0 is
        // red as well. In the reads column zero reads are secondary and one read is orange.
        QList<CacheRate> rates{{QUuid::createUuid(), QStringLiteral("a"), 0.95, 1000000, 0},
                               {QUuid::createUuid(), QStringLiteral("b"), 0.9499, 5, 1},
                               {QUuid::createUuid(), QStringLiteral("c"), 1.0, 5, 0},
                               {QUuid::createUuid(), QStringLiteral("d"), 0.0, 0, 5}};
        CacheRatesTab tab(rates);
        showAndWait(tab);
        QAbstractItemModel *model = tab.table()->model();
        // Two decimals, so 0.9499 shows as 94.99% rather than rounding up to 95.00%.
        QCOMPARE(columnTexts(tab.table(), 1), QStringList({"95.00%", "94.99%", "100.00%", "0.00%"}));
        QVERIFY(!model->index(0, 1).data(Qt::ForegroundRole).isValid());
        QCOMPARE(foreground(model, 1, 1), StatStyle::red());
        QCOMPARE(foreground(model, 3, 1), StatStyle::red());
        QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("1,000,000"));
        QCOMPARE(foreground(model, 0, 3), StatStyle::secondary(QApplication::palette()));
        QCOMPARE(foreground(model, 1, 3), StatStyle::orange());

        // The bar: green over 95 % of the track at 0.95, red at 0.9499.
        const QRect cell = tab.table()->visualRect(model->index(0, 1));
        QImage image(tab.table()->viewport()->size(), QImage::Format_ARGB32);
        // An ARGB32 image starts with undefined pixels; filling it with white makes the parts left
        // unpainted predictable.
        image.fill(Qt::white);
        tab.table()->viewport()->render(&image);
        const QRectF bar = HitRateDelegate::barRect(cell);
        // 90 % of the bar's width lies inside a 95 % fill, and 98 % lies past it, so the two
        // pixels must differ.
        const QPoint insideFill(int(bar.left() + bar.width() * 0.9), int(bar.center().y()));
        const QPoint pastFill(int(bar.left() + bar.width() * 0.98), int(bar.center().y()));
        const QColor fill = image.pixelColor(insideFill);
        QVERIFY2(fill.green() > fill.red(), qPrintable(fill.name()));
        QVERIFY(image.pixelColor(pastFill) != fill);
        const QRect lowCell = tab.table()->visualRect(model->index(1, 1));
        const QRectF lowBar = HitRateDelegate::barRect(lowCell);
        // Halfway along the 94.99 % bar is well inside its fill, which must be mostly red.
        const QColor lowFill = image.pixelColor(int(lowBar.left() + lowBar.width() * 0.5), int(lowBar.center().y()));
        QVERIFY2(lowFill.red() > lowFill.green(), qPrintable(lowFill.name()));

        // An empty list gives the No Cache Data placeholder, and no table.
        CacheRatesTab empty({});
        QCOMPARE(empty.findChild<StatsPlaceholder *>()->title(), QStringLiteral("No Cache Data"));
        QCOMPARE(empty.findChild<StatsPlaceholder *>()->description(),
                 QStringLiteral("Tables need to be accessed to generate cache statistics."));
        QVERIFY(!empty.table());
    }
};

// QTEST_MAIN creates a full QApplication, which the widgets, the clipboard and the popups need.
QTEST_MAIN(TestPerformanceTabs)
#include "tst_performancetabs.moc"
