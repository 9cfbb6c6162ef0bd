/*
 * Exercises the database picker sheet, both on its own and inside the main view's picker overlay.
 * The tests cover filtering the listed names, picking a row by mouse or keyboard, cancelling, and
 * the loading state. Each test builds a ShellFixture, registers a connection, connects through the
 * fixture's state and drives the widgets with QTest events. It then checks the sheet's accessors
 * and the shared state (showDatabasePicker, selectedDatabase, activeAdapter). The sheet takes its
 * names from that state, so each test finishes or deliberately holds the connect before asserting
 * on the list.
 */
#include "ShellFixture.h"
#include "shell/ContentView.h"
#include "shell/DatabasePickerSheet.h"
#include "shell/PickerOverlay.h"
#include "shell/TableListView.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

class TestDatabasePicker : public QObject
{
    Q_OBJECT

private:
    // Collects the text of every row in display order, so a test can compare what is on screen
    // with filteredDatabases(); a list with no rows gives an empty QStringList.
    static QStringList shown(QListWidget *list)
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }

private slots:
    // The rows pin the filter rule: a case-insensitive substring match that keeps the original
    // order and spaces and does not fold accents. For example, "hop" keeps "Shop Data" and "shop"
    // and drops "postgres" and "café".
    void filter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"postgres", "Shop Data", "shop", "café"};
        QTest::newRow("empty keeps all, in order") << "" << all;
        QTest::newRow("capitals match small letters") << "POST" << QStringList{"postgres"};
        QTest::newRow("leading space is matched") << " data" << QStringList{"Shop Data"};
        QTest::newRow("substring anywhere") << "hop" << QStringList{"Shop Data", "shop"};
        QTest::newRow("accents are not ignored") << "cafe" << QStringList{};
        QTest::newRow("accent matches itself") << "CAFÉ" << QStringList{"café"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }

    // Runs once per row of filter_data. The fixture's names below must equal the `all` list there,
    // because the empty-search row expects exactly that list back.
    void filter()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        ShellFixture fixture;
        fixture.databases = {"postgres", "Shop Data", "shop", "café"};
        const ConnectionConfig config = fixture.addConnection("Local", "pw");
        // The connect finishes before the sheet exists, so the names are already listed when it is
        // built; loadingUntilListed covers the opposite order.
        QCoro::waitFor(fixture.state->connect(config, QString("pw"), true));
        DatabasePickerSheet picker(fixture.state.get());
        picker.show();
        QTest::keyClicks(picker.filterField(), search);
        QCOMPARE(picker.filteredDatabases(), expected);
        QCOMPARE(shown(picker.list()), expected);
        QVERIFY(!picker.isShowingLoading()); // a filter that matches nothing is an empty list
        // The clear button is visible exactly when the filter holds text, and hidden for the
        // empty-search row.
        QCOMPARE(picker.clearButton()->isVisible(), !search.isEmpty());
        // Clearing must bring back every name in fixture order, which shows that the filter keeps
        // no state beyond its text.
        if (!search.isEmpty()) {
            QTest::mouseClick(picker.clearButton(), Qt::LeftButton);
            QCOMPARE(picker.searchText(), QString());
            QCOMPARE(shown(picker.list()), fixture.databases);
            QVERIFY(!picker.clearButton()->isVisible());
        }
    }

    // The picker layer of the main view: shown with the flag, a press
    // anywhere in a row opens that database, and showing it again starts
    // with an empty filter.
    void pickFromOverlay()
    {
        ShellFixture fixture;
        fixture.schemas.insert("shop", ShellFixture::schema("shop", {"orders"}));
        const ConnectionConfig config = fixture.addConnection("Local", "pw");
        ContentView view(fixture.state.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCoro::waitFor(fixture.state->connect(config, QString("pw"), true));
        QVERIFY(view.pickerOverlay());
        DatabasePickerSheet *picker = view.pickerOverlay()->picker();
        QTRY_VERIFY(picker->isVisible());
        QTest::keyClicks(picker->filterField(), "sh");
        QListWidget *list = picker->list();
        QCOMPARE(list->count(), 1);
        // The row geometry is read after filtering, so item 0 is the single row left by "sh".
        const QRect row = list->visualItemRect(list->item(0));
        // Far right of the row, away from the name.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 4, row.center().y()));
        // The pick turns the flag off at once, but the overlay goes away later, which is why that
        // check uses QTRY.
        QVERIFY(!fixture.state->showDatabasePicker());
        QTRY_VERIFY(!view.pickerOverlay());
        QCOMPARE(fixture.state->selectedDatabase(), QStringLiteral("shop"));
        QVERIFY(fixture.state->currentSchema());

        // Showing the picker again must start unfiltered: the count of 2 is the fixture's default
        // database list in full, not the single "sh" match.
        fixture.state->setShowDatabasePicker(true);
        QVERIFY(view.pickerOverlay());
        QCOMPARE(view.pickerOverlay()->picker()->searchText(), QString());
        QCOMPARE(view.pickerOverlay()->picker()->list()->count(), 2);
    }

    // The keyboard alone: typing filters, Down enters the list on its first
    // row, Up from there goes back to the filter, Return opens the row.
    void keyboardPick()
    {
        ShellFixture fixture;
        fixture.databases = {"postgres", "shop", "shop_archive"};
        fixture.schemas.insert("shop_archive", ShellFixture::schema("shop_archive", {"orders"}));
        const ConnectionConfig config = fixture.addConnection("Local", "pw");
        ContentView view(fixture.state.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCoro::waitFor(fixture.state->connect(config, QString("pw"), true));
        QVERIFY(view.pickerOverlay());
        DatabasePickerSheet *picker = view.pickerOverlay()->picker();
        // The filter field takes focus only after the overlay appears, so the wait polls for it.
        QTRY_VERIFY(picker->filterField()->hasFocus());
        QTest::keyClicks(picker->filterField(), "sh");
        QTest::keyClick(picker->filterField(), Qt::Key_Down);
        QListWidget *list = picker->list();
        QVERIFY(list->hasFocus());
        // After the "sh" filter, row 0 is "shop".
        QCOMPARE(list->currentRow(), 0);
        QTest::keyClick(list, Qt::Key_Up);
        QVERIFY(picker->filterField()->hasFocus());
        // Re-entering the list lands on row 0, and the next Down moves within the list to
        // "shop_archive", the only name given a schema in this fixture.
        QTest::keyClick(picker->filterField(), Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentItem()->text(), QStringLiteral("shop_archive"));
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!fixture.state->showDatabasePicker());
        // The flag is already off, but the selection is set only after the connect work for that
        // database finishes, hence QTRY.
        QTRY_COMPARE(fixture.state->selectedDatabase(), QStringLiteral("shop_archive"));
    }

    // The four combinations of whether a database is already selected when the picker opens and
    // whether Cancel or Escape closes it.
    void cancel_data()
    {
        QTest::addColumn<bool>("databaseSelected");
        QTest::addColumn<bool>("escape");
        QTest::newRow("selected, Cancel") << true << false;
        QTest::newRow("selected, Escape") << true << true;
        QTest::newRow("none selected, Cancel") << false << false;
        QTest::newRow("none selected, Escape") << false << true;
    }

    // With a database selected Cancel only closes; without one it disconnects.
    void cancel()
    {
        QFETCH(bool, databaseSelected);
        QFETCH(bool, escape);
        ShellFixture fixture;
        const ConnectionConfig config = fixture.addConnection("Local", "pw");
        ContentView view(fixture.state.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // connectTo leaves "postgres" selected, while the bare connect leaves no database
        // selected.
        if (databaseSelected)
            fixture.connectTo(config, "postgres");
        else
            QCoro::waitFor(fixture.state->connect(config, QString("pw"), true));
        fixture.state->setShowDatabasePicker(true);
        DatabasePickerSheet *picker = view.pickerOverlay()->picker();
        QTRY_VERIFY(picker->isVisible());
        if (escape)
            QTest::keyClick(picker->filterField(), Qt::Key_Escape);
        else
            QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
        QVERIFY(!fixture.state->showDatabasePicker());
        QTRY_VERIFY(!view.pickerOverlay());
        // Without a selection, cancelling disconnects, so both the adapter and the config are
        // gone.
        QCOMPARE(bool(fixture.state->activeAdapter()), databaseSelected);
        QCOMPARE(bool(fixture.state->activeConfig()), databaseSelected);
        // rebuildNow makes the detail area rebuild at once, so page() reflects the state after the
        // cancel rather than before it.
        view.detailArea()->rebuildNow();
        QCOMPARE(view.detailArea()->page(),
                 databaseSelected ? TableListView::Page::content : TableListView::Page::placeholder);
    }

    // An empty list shows "Loading databases…" until the list arrives.
    void loadingUntilListed()
    {
        ShellFixture fixture;
        const ConnectionConfig config = fixture.addConnection("Local", "pw");
        // prepare() hands back the adapter that the next connect will use. Holding listDatabases
        // keeps that connect pending while the list is still empty.
        auto adapter = fixture.factory.prepare();
        adapter->hold(FakeAdapter::Op::listDatabases);
        // The coroutine is kept unawaited, so the sheet can be built and checked while the connect
        // is blocked.
        auto connecting = fixture.state->connect(config, QString("pw"), true);
        DatabasePickerSheet picker(fixture.state.get());
        picker.show();
        QVERIFY(picker.isShowingLoading());
        adapter->release(FakeAdapter::Op::listDatabases);
        // Once released, awaiting the connect lets the names arrive, and the sheet swaps its
        // loading state for the fixture's default list.
        QCoro::waitFor(std::move(connecting));
        QVERIFY(!picker.isShowingLoading());
        QCOMPARE(shown(picker.list()), fixture.databases);
    }
};

// QTEST_MAIN creates the application object and runs every private slot as a test, once per row
// for slots that have a _data companion.
QTEST_MAIN(TestDatabasePicker)
#include "tst_databasepicker.moc"
