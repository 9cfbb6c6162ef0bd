/*
 * Drives the application's main window through whole user flows and checks what follows. Each test
 * builds an App fixture that writes a saved connection through ConnectionManager into a shared
 * secret store, then creates a TarnelApp with a fake adapter factory. The test then sends keys and
 * clicks to the window and waits, through QTRY macros, for the asynchronous results in AppState
 * and the table browser. Order matters: saved() must run before the app exists, and
 * factory.configure must be set before the app is built. The tests cover start-up restore, the
 * Disconnect, New Connection, Quit and updater commands, the fit of the bars at default and
 * minimum sizes, and the question that guards unsaved edits.
 */
#include "FakeAdapterFactory.h"
#include "TestSettings.h"
#include "app/MainWindow.h"
#include "app/TarnelApp.h"
#include "app/UpdaterController.h"
#include "shell/ConnectionListView.h"
#include "shell/ContentView.h"
#include "shell/NewConnectionSheet.h"
#include "shell/TableListView.h"
#include "browser/FieldRow.h"
#include "browser/FilterPanelView.h"
#include "browser/PendingEditsBar.h"
#include "browser/TableBottomBar.h"
#include "browser/TableDataState.h"
#include "browser/TableDataView.h"
#include "browser/RowInspectorView.h"
#include "browser/UnsavedEditsQuestion.h"
#include "shell/ConnectTasks.h"
#include "shell/DetailModeControl.h"
#include "shell/ModeButton.h"
#include "database/ConnectionManager.h"
#include "database/DatabaseError.h"
#include "database/MemorySecretStore.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QPointer>
#include <QScreen>

// Qt Test runs each private slot as a test; a slot named with _data fills the rows that its
// namesake reads with QFETCH.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the TarnelApp goes first, before the factory and
    // the secret store it was handed.
    struct App
    {
        TestSettings settings;
        // The same store is passed to the ConnectionManager in saved() and to the TarnelApp, so a
        // password set before start-up is in the store the app is given.
        std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
        FakeAdapterFactory factory;
        std::unique_ptr<TarnelApp> app;

        // With nullopt no password is written at all; an empty string is written as it is, which
        // is how the two "not restored" rows of startUpRestores differ. The config is returned so
        // tests can compare ids with what the app keeps.
        ConnectionConfig saved(std::optional<QString> password)
        {
            ConnectionConfig config;
            config.id = QUuid::createUuid();
            config.name = "Local";
            config.host = "localhost";
            config.username = "alice";
            config.database = "postgres";
            // Written before the application starts, as a previous run would have.
            {
                // The manager lives only inside this block, so it is gone before the caller
                // creates the app.
                ConnectionManager manager(QStringLiteral("tarnel_saved_connections"), secrets);
                manager.addConnection(config);
                if (password)
                    manager.setPassword(*password, config.id);
                // "shop" is the database a successful restore must reopen, and the last active id
                // marks this connection as the one to restore.
                manager.setLastSelectedDatabase("shop", config.id);
                manager.setLastActiveConnectionId(config.id);
                manager.saveDatabaseCache();
            }
            return config;
        }

        // Overwrites any configure set earlier, so tests that need tables and rows skip start()
        // and build the app themselves.
        void start()
        {
            factory.configure = [](FakeAdapter &adapter) { adapter.databases = {"postgres", "shop"}; };
            app = std::make_unique<TarnelApp>(secrets, factory.function());
            app->show();
            // A failed QVERIFY returns only from start(), not from the calling test, which then
            // goes on with a window that may not be exposed.
            QVERIFY(QTest::qWaitForWindowExposed(app->window()));
            // Lets queued start-up work run once before the test inspects state.
            QCoreApplication::processEvents();
        }
    };

private slots:
    // At start-up the last connection is restored only with a stored,
    // non-empty password; it opens the last selected database.
    void startUpRestores_data()
    {
        // Exactly one row restores: a stored "pw". An empty stored string and no stored value both
        // leave the app disconnected.
        QTest::addColumn<std::optional<QString>>("password");
        QTest::addColumn<bool>("restores");
        QTest::newRow("stored password") << std::optional<QString>("pw") << true;
        QTest::newRow("empty password") << std::optional<QString>("") << false;
        QTest::newRow("no password") << std::optional<QString>() << false;
    }

    void startUpRestores()
    {
        QFETCH(std::optional<QString>, password);
        QFETCH(bool, restores);
        App app;
        app.saved(password);
        app.start();
        AppState *state = app.app->appState();
        // Connecting is asynchronous, so this polls until the adapter's presence matches the
        // expected restore.
        QTRY_COMPARE(bool(state->activeAdapter()), restores);
        QCOMPARE(state->selectedDatabase(), restores ? std::optional<QString>("shop") : std::nullopt);
        // The detail area is rebuilt on the spot so its page can be read synchronously.
        app.app->window()->contentView()->detailArea()->rebuildNow();
        QCOMPARE(app.app->window()->contentView()->detailArea()->page(),
                 restores ? TableListView::Page::content : TableListView::Page::placeholder);
        // A restored session puts the open database in the title after an em dash; without one the
        // title is the bare name.
        QCOMPARE(app.app->window()->windowTitle(), restores ? "TarnelSQL — shop" : "TarnelSQL");
    }

    // "Disconnect" (Ctrl+Shift+W) is enabled exactly while an adapter is
    // live, and keeps the last connection for the next launch.
    void disconnectCommand()
    {
        App app;
        const ConnectionConfig config = app.saved(QString("pw"));
        app.start();
        MainWindow *window = app.app->window();
        AppState *state = app.app->appState();
        QTRY_VERIFY(state->activeAdapter());
        QVERIFY(window->disconnectAction()->isEnabled());
        QCOMPARE(window->disconnectAction()->text(), QStringLiteral("Disconnect"));
        QCOMPARE(window->disconnectAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));

        // Sends the shortcut itself rather than triggering the action, so the key binding is what
        // is tested.
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(!state->activeAdapter());
        QVERIFY(!window->disconnectAction()->isEnabled());
        // Disconnecting keeps the last active connection id, so the next launch can still restore
        // it.
        QCOMPARE(state->connectionManager()->lastActiveConnectionId(), config.id);

        // Disabled while a database switch has no adapter yet.
        QCoro::waitFor(state->connect(config, QString("pw"), true));
        QVERIFY(!window->disconnectAction()->isEnabled()); // the picker keeps the keyboard
        state->setShowDatabasePicker(false);
        QVERIFY(window->disconnectAction()->isEnabled());
        // Holds the connect of the adapter the factory prepares next, so the database switch below
        // stays in flight with no live adapter.
        app.factory.prepare()->hold(FakeAdapter::Op::connect);
        // The switch task is not awaited yet; until it finishes, Disconnect must stay disabled.
        auto switching = state->selectDatabase("shop");
        QVERIFY(!window->disconnectAction()->isEnabled());
        // Releases the held connect on the adapter just created, so the awaited switch can
        // complete.
        app.factory.last()->release(FakeAdapter::Op::connect);
        QCoro::waitFor(std::move(switching));
        QVERIFY(window->disconnectAction()->isEnabled());
    }

    // Ctrl+N opens the new-connection sheet of the sidebar, in the same window.
    void newConnectionCommand()
    {
        App app;
        app.start();
        MainWindow *window = app.app->window();
        QCOMPARE(window->newConnectionAction()->text(), QStringLiteral("New Connection…"));
        // The shortcut must open the sheet inside the sidebar rather than a second main window,
        // which the count below confirms.
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
        NewConnectionSheet *sheet = window->contentView()->sidebar()->connectionSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->windowTitle(), QStringLiteral("New Connection"));
        // Counts visible top-level QMainWindows: exactly one means Ctrl+N did not spawn another
        // window.
        const auto windows = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(windows.begin(), windows.end(),
                               [](QWidget *w) { return qobject_cast<QMainWindow *>(w) && w->isVisible(); }),
                 1);
        // Closes the sheet so it does not outlive the fixture.
        sheet->reject();
    }

    // At the window's default size, with a row open in the inspector, the
    // bottom bar of the table browser shows its controls whole.
    void tableBrowserFitsTheDefaultWindow()
    {
        App app;
        app.saved(QStringLiteral("pw"));
        // Set before the app is constructed, since start() would replace it: one table "orders"
        // with two rows, the second with a null note.
        app.factory.configure = [](FakeAdapter &adapter) {
            adapter.databases = {"postgres", "shop"};
            TableSchema table;
            table.name = QStringLiteral("orders");
            table.columns = {ColumnSchema{QStringLiteral("id"), QStringLiteral("integer"), true, false, {}, {}},
                             ColumnSchema{QStringLiteral("note"), QStringLiteral("text"), false, true, {}, {}}};
            adapter.schema.databaseName = QStringLiteral("shop");
            adapter.schema.tables = {table};
            adapter.count = 2;
            adapter.rows = {{QStringLiteral("1"), QStringLiteral("a")}, {QStringLiteral("2"), std::nullopt}};
        };
        app.app = std::make_unique<TarnelApp>(app.secrets, app.factory.function());
        app.app->show();
        MainWindow *window = app.app->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        AppState *state = app.app->appState();
        QTRY_VERIFY(state->currentSchema());
        // Switches to the table browser so the detail area builds a data view for "orders".
        state->setDetailMode(AppState::DetailMode::tableList);
        TableListView *detail = window->contentView()->detailArea();
        detail->rebuildNow();
        QTRY_VERIFY(detail->dataView());
        // Guarded: an action that goes on unasked may delete the view.
        QPointer<TableDataView> data = qobject_cast<TableDataView *>(detail->dataView());
        QVERIFY(data);
        // Rows must be loaded before a cell can be clicked.
        QTRY_VERIFY(!data->state()->isLoading());
        QTableView *grid = data->grid();
        // Clicking the first cell selects row 0, which is what opens the row inspector.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
        QTRY_VERIFY(data->inspector()->isVisible());
        // The default size where the screen has room for it (this one is
        // narrower, and the window opens inside it).
        window->resize(1100, 720);
        TableBottomBar *bar = data->bottomBar();
        // The four pager controls whose widths are checked.
        const QList<QWidget *> controls{bar->pageSizeBox(), bar->previousButton(), bar->pageLabel(), bar->nextButton()};
        // Once the layouts have taken in the inspector and the new size.
        // Whole; the page label reads in full.
        const auto whole = [bar](QWidget *control) {
            // The page label must reach its full size hint so its text is not elided; the other
            // controls need only their minimum size hint.
            return control->width() >= (control == bar->pageLabel() ? control->sizeHint().width()
                                                                      : control->minimumSizeHint().width());
        };
        // Waits until all four fit; the loop then reports each control's width for a clearer
        // failure message, though the message always shows the size hint.
        QTRY_VERIFY(std::all_of(controls.begin(), controls.end(), whole));
        for (QWidget *control : controls) {
            QVERIFY2(whole(control),
                     qPrintable(QStringLiteral("%1: %2 of %3").arg(control->metaObject()->className())
                                    .arg(control->width()).arg(control->sizeHint().width())));
        }
        // The Next button's right edge must lie inside the bar, not be pushed past it.
        QVERIFY(bar->nextButton()->geometry().right() < bar->width());
    }

    // At the window's minimum size, with a table open, a row in the
    // inspector, the filter panel open and a failed save's error in the
    // pending-edits bar, every control of the bars is inside the window,
    // whole and on top where it is drawn, and the error reads whole; the
    // pager's "Next" answers a click.
    void everyControlFitsTheMinimumWindow()
    {
        App app;
        app.saved(QStringLiteral("pw"));
        app.factory.configure = [](FakeAdapter &fake) {
            fake.databases = {"postgres", "shop"};
            TableSchema table;
            table.name = QStringLiteral("orders");
            table.columns = {ColumnSchema{QStringLiteral("id"), QStringLiteral("integer"), true, false, {}, {}},
                             ColumnSchema{QStringLiteral("note"), QStringLiteral("text"), false, true, {}, {}},
                             ColumnSchema{QStringLiteral("doc"), QStringLiteral("jsonb"), false, true, {}, {}}};
            fake.schema.databaseName = QStringLiteral("shop");
            fake.schema.tables = {table};
            // With 250 rows counted and 101 returned against a page of 100, Next stays enabled;
            // one click moves from page 0 to page 1, as checked at the end.
            fake.count = 250;
            for (int i = 1; i <= 101; ++i) // one more than a page: more rows follow
                fake.rows.append({QString::number(i), QStringLiteral("note %1").arg(i), QStringLiteral("{\"a\": 1}")});
            // Every row update fails with a query error, so saving the pending edit produces the
            // error shown in the pending-edits bar.
            fake.fail(FakeAdapter::Op::updateRow,
                      DatabaseError::queryFailed(QStringLiteral("invalid input syntax for type integer: \"abc\" "
                                                                "while updating the row of orders whose id is 1")));
        };
        app.app = std::make_unique<TarnelApp>(app.secrets, app.factory.function());
        app.app->show();
        MainWindow *window = app.app->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        AppState *state = app.app->appState();
        QTRY_VERIFY(state->currentSchema());
        // 800 × 600, or the screen's work area without the frame when that is less.
        const QSize frame = window->frameGeometry().size() - window->size();
        // For example, a 1024×700 work area with a frame 0×30 larger than the window gives 800×600
        // bounded by 1024×670, so 800×600; a 1280×620 area with the same frame gives 800×590.
        const QSize least = QSize(800, 600).boundedTo(window->screen()->availableGeometry().size() - frame);
        QCOMPARE(window->minimumSize(), least);
        state->setDetailMode(AppState::DetailMode::tableList);
        TableListView *detail = window->contentView()->detailArea();
        detail->rebuildNow();
        QTRY_VERIFY(detail->dataView());
        // Guarded: an action that goes on unasked may delete the view.
        QPointer<TableDataView> data = qobject_cast<TableDataView *>(detail->dataView());
        QVERIFY(data);
        QTRY_VERIFY(!data->state()->isLoading());
        // A page of 100 against 101 returned rows means more rows follow, which enables Next.
        data->state()->setPageLimit(100);
        QTRY_VERIFY(!data->state()->isLoading());

        // A pending edit whose save fails, a row in the inspector, the filter panel.
        QTableView *grid = data->grid();
        // Clicking a note cell (column 1) opens an inline QLineEdit editor inside the grid's
        // viewport.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
        QLineEdit *editor = nullptr;
        // The assignment sits inside the condition so the editor is captured once QTRY sees it;
        // the extra parentheses mark it as intended.
        QTRY_VERIFY((editor = grid->viewport()->findChild<QLineEdit *>()));
        // "abc" becomes a pending edit on Return; saving it then hits the configured update
        // failure.
        QTest::keyClicks(editor, QStringLiteral("abc"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(data->pendingEditsBar()->isVisible());
        QTest::mouseClick(data->pendingEditsBar()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(data->state()->saveEditError().has_value());
        QTest::mouseClick(data->bottomBar()->filtersButton(), Qt::LeftButton);
        QVERIFY(data->filterPanel()->isVisible());
        QVERIFY(data->inspector()->isVisible());

        // The resize is asynchronous on the platform, so the size is polled until it equals the
        // minimum.
        window->resize(window->minimumSize());
        QTRY_COMPARE(window->size(), window->minimumSize());
        // Once the layouts have taken in the new size, the bars' buttons are whole.
        const QList<QWidget *> buttons{data->pendingEditsBar()->discardButton(), data->pendingEditsBar()->saveButton(),
                                       data->filterPanel()->applyButton(), data->bottomBar()->nextButton(),
                                       data->inspector()->saveButton()};
        // Waits until the layouts have taken in the new size before anything is measured.
        QTRY_VERIFY(std::all_of(buttons.begin(), buttons.end(), [](QWidget *button) {
            return button->width() >= button->minimumSizeHint().width();
        }));
        // The minimum must not grow with the open panels and error message; the window still
        // equals the computed 800×600 bound.
        QCOMPARE(window->size(), least); // whatever is open

        const QRect inside = window->rect();
        // A failing QVERIFY2 inside this lambda returns only from the lambda, so the test goes on
        // to the remaining checks.
        const auto check = [&](QWidget *control, const char *name) {
            // Maps the control into window coordinates so it can be compared with the window's own
            // rectangle.
            const QRect where(control->mapTo(window, QPoint(0, 0)), control->size());
            QVERIFY2(control->isVisible(), name);
            QVERIFY2(inside.contains(where), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                                                            .arg(name).arg(where.x()).arg(where.y()).arg(where.width())
                                                            .arg(where.height()).arg(inside.width()).arg(inside.height())));
            QVERIFY2(control->width() >= control->minimumSizeHint().width()
                         && control->height() >= control->minimumSizeHint().height(),
                     name);
            // Nothing else is drawn over it: a click at its centre reaches it.
            QWidget *hit = window->childAt(where.center());
            // The hit-test at the centre fails if another widget is drawn over the control, even
            // if the control lies inside the window.
            QVERIFY2(hit && (hit == control || control->isAncestorOf(hit)), name);
        };
        ConnectionListView *sidebar = window->contentView()->sidebar();
        check(sidebar->addButton(), "sidebar +");
        check(sidebar->deleteButton(), "sidebar -");
        check(detail->createButton(), "create table");
        check(detail->dropButton(), "drop table");
        check(data->inspectorButton(), "inspector button");
        TableBottomBar *bar = data->bottomBar();
        check(bar->addRowButton(), "add row");
        check(bar->refreshButton(), "refresh");
        check(bar->filtersButton(), "filters");
        check(bar->pageSizeBox(), "page size");
        check(bar->previousButton(), "previous");
        check(bar->pageLabel(), "page label");
        check(bar->nextButton(), "next");
        FilterPanelView *filters = data->filterPanel();
        check(filters->addFilterButton(), "add filter");
        check(filters->savedFiltersButton(), "saved filters");
        check(filters->saveButton(), "save filter set");
        check(filters->clearButton(), "clear filters");
        check(filters->applyButton(), "apply filters");
        PendingEditsBar *pending = data->pendingEditsBar();
        check(pending->discardButton(), "discard");
        check(pending->saveButton(), "save edits");
        check(pending->errorLabel(), "save error");
        QLabel *error = pending->errorLabel();
        // The label must show the stored save error itself.
        QCOMPARE(error->text(), *data->state()->saveEditError());
        // heightForWidth gives the height the wrapped text needs at the label's width, so a
        // shorter label would cut off lines.
        QVERIFY2(error->height() >= error->heightForWidth(error->width()), "the error reads whole");
        RowInspectorView *inspector = data->inspector();
        check(inspector->revertButton(), "revert");
        check(inspector->deleteButton(), "delete row");
        check(inspector->saveButton(), "save row");

        QVERIFY(bar->nextButton()->isEnabled());
        QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
        QTRY_VERIFY(!data->state()->isLoading());
        // Pages are counted from 0, so one click on Next lands on 1.
        QCOMPARE(data->state()->currentPage(), 1);
    }

    // Whatever would drop the table browser's pending edits, or text typed in
    // its row inspector, asks first: Cancel keeps them and everything as it
    // was, Discard goes on.
    void droppingEditsAsks_data()
    {
        QTest::addColumn<QString>("action");
        // Typed in the row inspector rather than in a grid cell.
        QTest::addColumn<bool>("inspector");
        // Eight actions, each tried once with a grid edit and once with inspector text, give
        // sixteen rows.
        for (const bool inspector : {false, true}) {
            for (const char *action : {"table switch", "mode switch", "create table", "database switch",
                                       "connect elsewhere", "disconnect", "quit", "close window"}) {
                // The "inspector: " prefix keeps the row names of the two variants distinct.
                const QByteArray name = (inspector ? QByteArray("inspector: ") : QByteArray()) + action;
                QTest::newRow(name.constData()) << QString::fromLatin1(action) << inspector;
            }
        }
    }

    void droppingEditsAsks()
    {
        QFETCH(QString, action);
        QFETCH(bool, inspector);
        App app;
        const ConnectionConfig config = app.saved(QStringLiteral("pw"));
        app.factory.configure = [](FakeAdapter &adapter) {
            adapter.databases = {"postgres", "shop"};
            const QList<ColumnSchema> columns{
                ColumnSchema{QStringLiteral("id"), QStringLiteral("integer"), true, false, {}, {}},
                ColumnSchema{QStringLiteral("note"), QStringLiteral("text"), false, true, {}, {}}};
            adapter.schema.databaseName = QStringLiteral("shop");
            // A second table gives the "table switch" action a list item to click.
            adapter.schema.tables = {TableSchema{QStringLiteral("orders"), columns},
                                     TableSchema{QStringLiteral("items"), columns}};
            adapter.count = 2;
            adapter.rows = {{QStringLiteral("1"), QStringLiteral("a")}, {QStringLiteral("2"), std::nullopt}};
        };
        app.app = std::make_unique<TarnelApp>(app.secrets, app.factory.function());
        app.app->show();
        MainWindow *window = app.app->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        AppState *state = app.app->appState();
        QTRY_VERIFY(state->currentSchema());
        TableListView *detail = window->contentView()->detailArea();
        // The mode is chosen by clicking its control, so the control's active button is the one
        // checked later.
        QTest::mouseClick(detail->modeControlItem()->button(AppState::DetailMode::tableList), Qt::LeftButton);
        detail->rebuildNow();
        QTRY_VERIFY(detail->dataView());
        // Guarded: an action that goes on unasked may delete the view.
        QPointer<TableDataView> data = qobject_cast<TableDataView *>(detail->dataView());
        QVERIFY(data);
        QTRY_VERIFY(!data->state()->isLoading());
        QCOMPARE(data->state()->table().name, QStringLiteral("orders"));
        QTableView *grid = data->grid();
        // The inspector variant opens row 0 and types into its second field; that text is not a
        // pending edit in the state, as asserted below.
        if (inspector) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(0, 0)).center());
            QTRY_VERIFY(data->inspector()->isVisible());
            QLineEdit *field = data->inspector()->fields().at(1)->lineEdit();
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("changed"));
            QVERIFY(!data->state()->hasPendingEdits());
        } else {
            // The grid variant commits "changed" into row 0's note with Return, which turns it
            // into a pending edit.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(0, 1)).center());
            QLineEdit *editor = grid->viewport()->findChild<QLineEdit *>();
            QVERIFY(editor);
            QTest::keyClicks(editor, QStringLiteral("changed"));
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_VERIFY(data->state()->hasPendingEdits());
        }
        // What must survive Cancel: the pending edit for a grid edit, or the selected row plus the
        // typed text in both the inspector's values and its field.
        const auto stillTyped = [&] {
            if (!inspector)
                return data->state()->hasPendingEdits();
            return data->state()->selectedRowId() == std::optional<int>(0)
                && data->inspector()->editedValues().value(1) == CellValue(QStringLiteral("changed"))
                && data->inspector()->fields().at(1)->lineEdit()->text() == QStringLiteral("changed");
        };

        // A second connection that differs only in id and name, as a target for "connect
        // elsewhere".
        ConnectionConfig other = config;
        other.id = QUuid::createUuid();
        other.name = QStringLiteral("Other");
        // Runs the action named by the data row; "close window" falls through to the last branch.
        const auto act = [&] {
            if (action == QLatin1String("table switch")) {
                QListWidget *list = detail->tableList();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
            } else if (action == QLatin1String("mode switch")) {
                QTest::mouseClick(detail->modeControlItem()->button(AppState::DetailMode::diagram), Qt::LeftButton);
            } else if (action == QLatin1String("create table")) {
                QTest::mouseClick(detail->createButton(), Qt::LeftButton);
            } else if (action == QLatin1String("database switch")) {
                // Switches the database to "postgres" by its task rather than by the UI.
                ConnectTasks::select(state, QStringLiteral("postgres"));
            } else if (action == QLatin1String("connect elsewhere")) {
                ConnectTasks::connect(state, other, QStringLiteral("pw"), false);
            } else if (action == QLatin1String("disconnect")) {
                QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
            } else if (action == QLatin1String("quit")) {
                QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
            } else {
                window->close();
            }
        };
        // Everything Cancel must leave as it was: window, connection, database, mode, the same
        // data view, the open table and its list item, the active mode button, the typed text, and
        // no create-table sheet.
        const auto unchanged = [&] {
            return window->isVisible() && state->activeAdapter() && state->activeConfig()->id == config.id
                && state->selectedDatabase() == QStringLiteral("shop")
                && state->detailMode() == AppState::DetailMode::tableList && detail->dataView() == data
                && data->state()->table().name == QStringLiteral("orders")
                && detail->tableList()->currentItem()->text() == QStringLiteral("orders")
                && detail->modeControlItem()->button(AppState::DetailMode::tableList)->isActive()
                && stillTyped() && !detail->createTableSheet();
        };

        act();
        // The guard on data matters: if an action went on without asking, the view could be
        // deleted here.
        QTRY_VERIFY(data && data->unsavedEditsQuestion() && data->unsavedEditsQuestion()->isVisible());
        QTest::mouseClick(data->unsavedEditsQuestion()->cancelButton(), Qt::LeftButton);
        // Cancel must remove the question, not only hide it.
        QTRY_VERIFY(!data->unsavedEditsQuestion());
        QCoreApplication::processEvents();
        // Forces a rebuild so any change that Cancel failed to stop would show before the checks.
        detail->rebuildNow();
        QVERIFY(unchanged());
        // The first table, "orders", must still be selected in the list.
        QVERIFY(detail->tableList()->item(0)->isSelected());

        // The desktop gives the window back its focus once the question is
        // gone; the offscreen platform has to be told.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The same action again, this time answered with Discard, which must let it go on.
        act();
        QTRY_VERIFY(data && data->unsavedEditsQuestion() && data->unsavedEditsQuestion()->isVisible());
        QTest::mouseClick(data->unsavedEditsQuestion()->discardButton(), Qt::LeftButton);
        // Each action's own effect after Discard; "quit" and "close window" both end with the
        // window hidden.
        if (action == QLatin1String("table switch"))
            QTRY_COMPARE(data->state()->table().name, QStringLiteral("items"));
        else if (action == QLatin1String("mode switch"))
            QTRY_COMPARE(state->detailMode(), AppState::DetailMode::diagram);
        else if (action == QLatin1String("create table"))
            QTRY_VERIFY(detail->createTableSheet() && detail->createTableSheet()->isVisible());
        else if (action == QLatin1String("database switch"))
            QTRY_COMPARE(state->selectedDatabase(), QStringLiteral("postgres"));
        else if (action == QLatin1String("connect elsewhere"))
            QTRY_COMPARE(state->activeConfig()->id, other.id);
        else if (action == QLatin1String("disconnect"))
            QTRY_VERIFY(!state->activeAdapter());
        else
            QTRY_VERIFY(!window->isVisible());
        // The first adapter never received an updateRow call: neither answer saved the edit.
        QVERIFY(app.factory.created.first()->callsOf(FakeAdapter::Op::updateRow).isEmpty());
    }


    // Text typed in a cell's open editor counts as an edit: disconnecting asks.
    void disconnectWithOpenEditorAsks()
    {
        App app;
        app.saved(QStringLiteral("pw"));
        app.factory.configure = [](FakeAdapter &adapter) {
            adapter.databases = {"postgres", "shop"};
            const QList<ColumnSchema> columns{
                ColumnSchema{QStringLiteral("id"), QStringLiteral("integer"), true, false, {}, {}},
                ColumnSchema{QStringLiteral("note"), QStringLiteral("text"), false, true, {}, {}}};
            adapter.schema.databaseName = QStringLiteral("shop");
            adapter.schema.tables = {TableSchema{QStringLiteral("orders"), columns}};
            adapter.count = 1;
            adapter.rows = {{QStringLiteral("1"), QStringLiteral("a")}};
        };
        app.app = std::make_unique<TarnelApp>(app.secrets, app.factory.function());
        app.app->show();
        MainWindow *window = app.app->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        AppState *state = app.app->appState();
        QTRY_VERIFY(state->currentSchema());
        TableListView *detail = window->contentView()->detailArea();
        QTest::mouseClick(detail->modeControlItem()->button(AppState::DetailMode::tableList), Qt::LeftButton);
        detail->rebuildNow();
        QTRY_VERIFY(detail->dataView());
        QPointer<TableDataView> data = qobject_cast<TableDataView *>(detail->dataView());
        QVERIFY(data);
        QTRY_VERIFY(!data->state()->isLoading());
        QTableView *grid = data->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
        QLineEdit *editor = grid->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        // Typed without Return, so the text sits only in the open editor and is not yet committed.
        QTest::keyClicks(editor, QStringLiteral("typed"));
        // Sent to the focused widget, the open editor, so the shortcut arrives while the editor
        // holds the keyboard.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        // A fixed 20 passes of event processing rather than a timed wait, enough for the question
        // to be created.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QVERIFY(data && data->unsavedEditsQuestion());
    }

    // Ctrl+Q, the File menu's last entry, closes the window and so ends the
    // application.
    void quitCommand()
    {
        App app;
        app.start();
        MainWindow *window = app.app->window();
        // The first menu of the menu bar is taken as the File menu.
        QList<QAction *> fileEntries = window->menuBar()->actions().first()->menu()->actions();
        // Mnemonic ampersands are removed before the text is compared.
        QCOMPARE(fileEntries.last()->text().remove(QLatin1Char('&')), QStringLiteral("Quit"));
        QCOMPARE(fileEntries.last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!window->isVisible());
    }

    // The updater never claims the application is up to date.
    void checkForUpdates()
    {
        App app;
        app.start();
        MainWindow *window = app.app->window();
        // The updater must already be running once the app has started.
        QVERIFY(app.app->updaterController()->isStarted());
        QCOMPARE(window->checkForUpdatesAction()->text(), QStringLiteral("Check for Updates…"));
        window->checkForUpdatesAction()->trigger();
        // The message box is found as a child of the window, which fits its window modality
        // checked below.
        auto *box = window->findChild<QMessageBox *>();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        // The main and informative texts are searched together, so the wording may sit in either.
        const QString text = box->text() + box->informativeText();
        QVERIFY(!text.contains("up to date", Qt::CaseInsensitive));
        QVERIFY(text.contains("package"));
        // Accepting closes the box before the fixture is destroyed.
        box->accept();
    }
};

// Generates main(), which creates the application object and runs every test slot of
// TestMainWindow.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
