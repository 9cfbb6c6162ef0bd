/*
 * Tests the detail area (TableListView) placed in a main window with its mode switch in a toolbar,
 * plus the error banner of ContentView. The Detail helper gives each test a fixture with three
 * schemas ("postgres", "shop", "empty") and a shown window, optionally with a sidebar list. Tests
 * connect through the fixture's state, switch modes, click tables and press Create or Drop, then
 * check the page, window title, selected table, listed tables and keyboard focus. Adapter
 * operations are held, released or made to fail so a test can observe the loading page or an error
 * mid-flight. settle() flushes posted events after each interaction, so rebuilds queued by state
 * changes have run before the assertions.
 */
#include "ShellFixture.h"
#include "browser/CreateTableSheet.h"
#include "browser/TableDataView.h"
#include "shell/ContentView.h"
#include "shell/DetailModeControl.h"
#include "shell/ErrorBanner.h"
#include "shell/ModeButton.h"
#include "shell/TableListView.h"
#include "database/DatabaseError.h"
#include "ui/ActionButton.h"
#include "ui/ThemeColors.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVariantAnimation>

using Mode = AppState::DetailMode;
using Page = TableListView::Page;

class TestDetailArea : public QObject
{
    Q_OBJECT

private:
    // A window holding the detail area, its mode switch placed above it.
    struct Detail
    {
        // Declared before window, so it is destroyed after it: the view, owned by the window, goes
        // away while the state it points at still exists.
        ShellFixture fixture;
        ConnectionConfig config;
        std::unique_ptr<QMainWindow> window;
        // Owned by the window once set as, or placed in, its central widget; the raw pointer is
        // not deleted here.
        TableListView *view = nullptr;
        // With `withSidebar`: a list before the detail area in the focus
        // chain, as the connection sidebar is in the application.
        QListWidget *sidebar = nullptr;

        // The schemas are inserted before the connection is added and the window built, so every
        // later connect or database switch in a test finds them.
        explicit Detail(bool withSidebar = false)
        {
            fixture.schemas.insert("postgres", ShellFixture::schema("postgres", {"customers", "orders"}));
            fixture.schemas.insert("shop", ShellFixture::schema("shop", {"products"}));
            fixture.schemas.insert("empty", ShellFixture::schema("empty", {}));
            config = fixture.addConnection("Local", "pw");
            window = std::make_unique<QMainWindow>();
            window->setWindowTitle("TarnelSQL");
            view = new TableListView(fixture.state.get());
            // The sidebar is added to the layout before the view, which puts it earlier in the
            // focus chain; the view's stretch of 1 gives it the spare width.
            if (withSidebar) {
                auto *central = new QWidget;
                auto *layout = new QHBoxLayout(central);
                sidebar = new QListWidget;
                sidebar->addItem("Local");
                layout->addWidget(sidebar);
                layout->addWidget(view, 1);
                window->setCentralWidget(central);
            } else {
                window->setCentralWidget(view);
            }
            // The view supplies the mode switch, but the window places it in a toolbar outside the
            // view's own widget tree; modes() reaches it back through the view.
            window->addToolBar("modes")->addWidget(view->modeControlItem());
            window->resize(900, 600);
            window->show();
            // If this fails it returns from the constructor only. QTest still records the failure,
            // but the test body goes on.
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        }

        // One pass of the event loop runs queued work such as rebuilds triggered by state changes.
        void settle() { QCoreApplication::processEvents(); }

        DetailModeControl *modes() const { return view->modeControlItem(); }

        void clickMode(Mode mode)
        {
            QTest::mouseClick(modes()->button(mode), Qt::LeftButton);
            settle();
        }

        // The null check on tableList() makes this return an empty list, rather than crash,
        // whenever the browser's list does not exist.
        QStringList listedTables() const
        {
            QStringList names;
            for (int i = 0; view->tableList() && i < view->tableList()->count(); ++i)
                names << view->tableList()->item(i)->text();
            return names;
        }

        // Clicks the centre of the first row whose text matches. If no row matches, QFAIL records
        // the failure and returns from this helper only.
        void clickTable(const QString &name)
        {
            QListWidget *list = view->tableList();
            for (int i = 0; i < list->count(); ++i) {
                if (list->item(i)->text() == name) {
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualItemRect(list->item(i)).center());
                    settle();
                    return;
                }
            }
            QFAIL(qPrintable("no table row " + name));
        }

        // Returns null when no button has that text or when the matching button is not a
        // QPushButton.
        QPushButton *dialogButton(QMessageBox *box, const QString &text) const
        {
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == text)
                    return qobject_cast<QPushButton *>(button);
            }
            return nullptr;
        }
    };

private slots:
    // The page follows the connection state; the switch is inert without a schema.
    void pageFollowsState()
    {
        // Before any connect, the page is the placeholder, the switch is inert and the title
        // carries no database name.
        Detail detail;
        detail.settle();
        QCOMPARE(detail.view->page(), Page::placeholder);
        QVERIFY(detail.modes()->isInert());
        QCOMPARE(detail.window->windowTitle(), QStringLiteral("TarnelSQL"));
        // A click where the inert switch sits changes nothing.
        QTest::mouseClick(detail.modes()->button(Mode::performance), Qt::LeftButton);
        // Diagram is the mode the state starts in, so the mode staying diagram shows the click on
        // performance was ignored.
        QCOMPARE(detail.fixture.state->detailMode(), Mode::diagram);

        auto adapter = detail.fixture.factory.prepare(); // server connection
        auto database = detail.fixture.factory.prepare(); // the database's connection
        // Holding the schema read on the database's connection keeps the connect pending, which is
        // when the loading page must show.
        database->hold(FakeAdapter::Op::fetchSchema);
        auto connecting = detail.fixture.state->connect(detail.config, QString("pw"), false);
        detail.settle();
        QCOMPARE(detail.view->page(), Page::loading);
        database->release(FakeAdapter::Op::fetchSchema);
        QCoro::waitFor(std::move(connecting));
        detail.settle();
        QCOMPARE(detail.view->page(), Page::content);
        QVERIFY(!detail.modes()->isInert());
        QVERIFY(detail.modes()->button(Mode::diagram)->isActive());
        QVERIFY(detail.view->detailView());

        // A switch whose schema read fails: placeholder, inert switch.
        auto failing = detail.fixture.factory.prepare();
        failing->fail(FakeAdapter::Op::fetchSchema, DatabaseError::queryFailed("gone"));
        // selectDatabase opens its connection with the adapter just prepared, whose schema read
        // fails.
        QCoro::waitFor(detail.fixture.state->selectDatabase("shop"));
        detail.settle();
        QCOMPARE(detail.view->page(), Page::placeholder);
        QVERIFY(detail.modes()->isInert());
        QCOMPARE(detail.window->windowTitle(), QStringLiteral("TarnelSQL"));
    }

    // Exactly one mode button is active and it follows the mode, whoever sets
    // it; hovering an inactive one brightens it.
    void modeSwitch()
    {
        Detail detail;
        detail.fixture.connectTo(detail.config, "postgres");
        detail.settle();
        const QList<Mode> modes{Mode::diagram, Mode::tableList, Mode::performance};
        // Clicks each mode in turn and checks that only the clicked button is active.
        for (Mode chosen : modes) {
            detail.clickMode(chosen);
            QCOMPARE(detail.fixture.state->detailMode(), chosen);
            for (Mode mode : modes)
                QCOMPARE(detail.modes()->button(mode)->isActive(), mode == chosen);
            QCOMPARE(detail.view->page(), Page::content);
            // In table list and performance the title carries the database name; diagram mode's
            // title is left unchecked.
            if (chosen != Mode::diagram)
                QCOMPARE(detail.window->windowTitle(), QStringLiteral("TarnelSQL — postgres"));
        }
        QCOMPARE(detail.modes()->button(Mode::performance)->toolTip(),
                 QStringLiteral("Performance — query stats, index health, cache rates, and active connections"));
        // Performance was clicked last, so its symbol shows the accent colour.
        QCOMPARE(detail.modes()->button(Mode::performance)->symbolColor(), ThemeColors::accent());

        ModeButton *inactive = detail.modes()->button(Mode::diagram);
        const QColor resting = inactive->symbolColor();
        // Diagram is inactive after the loop. A synthetic enter event has to change its symbol
        // colour and give it a fill that is not fully transparent.
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QApplication::sendEvent(inactive, &enter);
        QVERIFY(inactive->symbolColor() != resting);
        QVERIFY(inactive->fillColor().alpha() > 0);

        // Setting the mode through the state, not through a click, still moves the active marker.
        detail.fixture.state->setDetailMode(Mode::diagram);
        QVERIFY(detail.modes()->button(Mode::diagram)->isActive());
        QVERIFY(!detail.modes()->button(Mode::performance)->isActive());
    }

    // Entering the browser selects the first table; the selection survives
    // mode switches and is cleared by another database.
    void tableSelection()
    {
        Detail detail;
        detail.fixture.connectTo(detail.config, "postgres");
        detail.settle();
        detail.clickMode(Mode::tableList);
        // Entering the browser selects the first listed table, "customers", and shows its data
        // with Drop enabled.
        QCOMPARE(detail.listedTables(), (QStringList{"customers", "orders"}));
        QCOMPARE(detail.view->selectedTableName(), QStringLiteral("customers"));
        QVERIFY(detail.view->dataView());
        QVERIFY(detail.view->dropButton()->isEnabled());

        detail.clickTable("orders");
        QCOMPARE(detail.view->selectedTableName(), QStringLiteral("orders"));
        // The pointer is kept to check that picking another table reuses the same data view
        // instead of building a new one.
        QWidget *dataView = detail.view->dataView();
        detail.clickTable("customers");
        QCOMPARE(detail.view->dataView(), dataView); // the same view gets the other table

        detail.clickMode(Mode::diagram);
        detail.clickMode(Mode::tableList);
        // The selection survives a round trip through diagram mode.
        QCOMPARE(detail.view->selectedTableName(), QStringLiteral("customers"));

        // Switching database clears the selection. The new tables are listed but none is shown, so
        // Drop is disabled while Create stays enabled.
        QCoro::waitFor(detail.fixture.state->selectDatabase("shop"));
        detail.settle();
        QCOMPARE(detail.view->selectedTableName(), std::nullopt);
        QCOMPARE(detail.listedTables(), QStringList{"products"});
        QVERIFY(!detail.view->dataView()); // "Select a Table"
        QVERIFY(!detail.view->dropButton()->isEnabled());
        QVERIFY(detail.view->createButton()->isEnabled());

        // With a schema of no tables, switching modes selects nothing and lists nothing.
        QCoro::waitFor(detail.fixture.state->selectDatabase("empty"));
        detail.clickMode(Mode::diagram);
        detail.clickMode(Mode::tableList);
        QCOMPARE(detail.view->selectedTableName(), std::nullopt);
        QVERIFY(detail.listedTables().isEmpty());
    }

    // A switch to another database assigns the database, then the schema: the
    // detail area is rebuilt once, from fields that belong together, and is
    // never built for the new database from the old schema.
    void rebuildsOnceFromConsistentFields()
    {
        Detail detail;
        detail.fixture.connectTo(detail.config, "postgres");
        detail.clickMode(Mode::tableList);
        detail.settle();
        QStringList builds;
        // Records only content builds, each as "database:tables". A build for the new database
        // from the old schema would appear as "shop:customers,orders", and a second build as a
        // second entry.
        connect(detail.view, &TableListView::rebuilt, detail.view, [&] {
            if (detail.view->page() == Page::content)
                builds << detail.fixture.state->selectedDatabase().value_or("-") + ":" + detail.listedTables().join(",");
        });
        QCoro::waitFor(detail.fixture.state->selectDatabase("shop"));
        detail.settle();
        QCOMPARE(builds, QStringList{"shop:products"});
    }

    // The rows bound the width: 140 for no names or short ones, 260 for long ones, 160 for 12
    // characters. The last row shows that length counts user-visible characters, since 12 letters
    // each with a combining accent give the same 160 as 12 plain characters.
    void idealListWidth_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<qreal>("width");
        QTest::newRow("no tables") << QStringList{} << 140.0;
        QTest::newRow("8 characters") << QStringList{"a", "12345678"} << 140.0;
        QTest::newRow("12 characters") << QStringList{"123456789012"} << 160.0;
        QTest::newRow("30 characters") << QStringList{QString(30, 'x')} << 260.0;
        QTest::newRow("40 characters") << QStringList{QString(40, 'x')} << 260.0;
        QTest::newRow("combining marks count once") << QStringList{QString("e\u0301").repeated(12)} << 160.0;
    }

    void idealListWidth()
    {
        QFETCH(QStringList, names);
        QFETCH(qreal, width);
        // The width depends only on the schema's table list, so the static function needs no view.
        QCOMPARE(TableListView::idealListWidth(ShellFixture::schema("db", names).tables), width);
    }

    // Dropping: the dialog names the table; success clears the selection and
    // reloads; failure shows in the banner and changes nothing else.
    void dropTable_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("success") << false;
        QTest::newRow("failure") << true;
    }

    void dropTable()
    {
        QFETCH(bool, fails);
        Detail detail;
        detail.fixture.connectTo(detail.config, "postgres");
        detail.clickMode(Mode::tableList);
        detail.clickTable("orders");
        // The cast assumes the active adapter is of the type the fixture's factory prepares.
        auto adapter = std::static_pointer_cast<FakeAdapter>(detail.fixture.state->activeAdapter());
        if (fails)
            adapter->fail(FakeAdapter::Op::dropTable, DatabaseError::queryFailed("must be owner of table orders"));
        else
            adapter->schema = ShellFixture::schema("postgres", {"customers"});

        QTest::mouseClick(detail.view->dropButton(), Qt::LeftButton);
        QMessageBox *box = detail.view->dropConfirmation();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Drop orders?"));
        QCOMPARE(box->informativeText(), QStringLiteral("All data in this table will be permanently deleted."));
        QTest::mouseClick(detail.dialogButton(box, "Drop Table"), Qt::LeftButton);
        detail.settle();
        // Exactly one drop is issued, and its first argument is the selected table's name.
        QCOMPARE(adapter->callsOf(FakeAdapter::Op::dropTable).size(), 1);
        QCOMPARE(adapter->callsOf(FakeAdapter::Op::dropTable).first().arguments.first(), QStringLiteral("orders"));
        if (fails) {
            QVERIFY(detail.fixture.state->connectionError()->contains("must be owner of table orders"));
            // A failed drop leaves the selection and the listed tables as they were.
            QCOMPARE(detail.view->selectedTableName(), QStringLiteral("orders"));
            QCOMPARE(detail.listedTables(), (QStringList{"customers", "orders"}));
        } else {
            QVERIFY(!detail.fixture.state->connectionError());
            QCOMPARE(detail.view->selectedTableName(), std::nullopt);
            QCOMPARE(detail.listedTables(), QStringList{"customers"});
            QVERIFY(!detail.view->dataView());
            // Success clears the selection but keeps the table list mode.
            QCOMPARE(detail.fixture.state->detailMode(), Mode::tableList);
        }
    }

    // Cancel drops nothing; without an adapter a confirmed drop does nothing.
    void dropCancelledOrWithoutAdapter()
    {
        Detail detail;
        detail.fixture.connectTo(detail.config, "postgres");
        detail.clickMode(Mode::tableList);
        auto adapter = std::static_pointer_cast<FakeAdapter>(detail.fixture.state->activeAdapter());
        QTest::mouseClick(detail.view->dropButton(), Qt::LeftButton);
        QTest::mouseClick(detail.dialogButton(detail.view->dropConfirmation(), "Cancel"), Qt::LeftButton);
        detail.settle();
        QVERIFY(adapter->callsOf(FakeAdapter::Op::dropTable).isEmpty());

        QTest::mouseClick(detail.view->dropButton(), Qt::LeftButton);
        QMessageBox *box = detail.view->dropConfirmation();
        // The connection closes while the dialog is still open, so the confirmation that follows
        // finds no adapter: no drop is issued and no error is set.
        QCoro::waitFor(detail.fixture.state->disconnect());
        QTest::mouseClick(detail.dialogButton(box, "Drop Table"), Qt::LeftButton);
        detail.settle();
        QVERIFY(adapter->callsOf(FakeAdapter::Op::dropTable).isEmpty());
        QVERIFY(!detail.fixture.state->connectionError());
    }

    void createTable_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("success") << false;
        QTest::newRow("failure") << true;
    }

    // The sheet creates the table, then the schema is read again and the new
    // table is listed with the selection left alone; a failure stays in the
    // sheet and never reaches the banner.
    void createTable()
    {
        QFETCH(bool, fails);
        Detail detail;
        detail.fixture.connectTo(detail.config, "postgres");
        detail.clickMode(Mode::tableList);
        detail.clickTable("orders");
        auto adapter = std::static_pointer_cast<FakeAdapter>(detail.fixture.state->activeAdapter());
        if (fails)
            adapter->fail(FakeAdapter::Op::createTable, DatabaseError::queryFailed("relation \"invoices\" already exists"));
        else
            adapter->schema = ShellFixture::schema("postgres", {"customers", "invoices", "orders"});

        QTest::mouseClick(detail.view->createButton(), Qt::LeftButton);
        auto *sheet = qobject_cast<CreateTableSheet *>(detail.view->createTableSheet());
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // The sheet blocks only its parent window.
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QTest::keyClicks(sheet->nameField(), "invoices");
        QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
        detail.settle();
        QCOMPARE(adapter->callsOf(FakeAdapter::Op::createTable).size(), 1);
        // In both cases the banner's error stays unset.
        QVERIFY(!detail.fixture.state->connectionError());
        if (fails) {
            // On failure, the sheet stays open with the message in its error label. reject()
            // closes it so it does not linger past the test.
            QVERIFY(detail.view->createTableSheet());
            QVERIFY(sheet->errorLabel()->text().contains("already exists"));
            QCOMPARE(detail.listedTables(), (QStringList{"customers", "orders"}));
            sheet->reject();
        } else {
            // The sheet closes asynchronously after the create succeeds.
            QTRY_VERIFY(!detail.view->createTableSheet());
            QCOMPARE(detail.listedTables(), (QStringList{"customers", "invoices", "orders"}));
            // Creating a table leaves the selection on "orders".
            QCOMPARE(detail.view->selectedTableName(), QStringLiteral("orders"));
        }
    }

    void keyboardStaysThroughTableChanges_data()
    {
        QTest::addColumn<bool>("dropping");
        QTest::newRow("Create Table") << false;
        QTest::newRow("Drop Table") << true;
    }

    // Create Table or Drop Table pressed from the keyboard: the schema is
    // read again and the table browser built anew, the button pressed with
    // it. The keyboard waits in the detail area meanwhile and then is on the
    // rows of the table shown, or on the table list when none is; never in
    // the sidebar.
    void keyboardStaysThroughTableChanges()
    {
        QFETCH(bool, dropping);
        // With the sidebar present, lost focus would have a widget before the detail area to land
        // on, which the test rules out.
        Detail detail(true);
        detail.fixture.connectTo(detail.config, "postgres");
        auto adapter = std::static_pointer_cast<FakeAdapter>(detail.fixture.state->activeAdapter());
        // Rows and a count give the data view a grid with content that can take focus.
        adapter->rows = {{"1"}, {"2"}};
        adapter->count = 2;
        detail.clickMode(Mode::tableList);
        detail.clickTable("orders");
        // Focus checks need the window to be active.
        QVERIFY(QTest::qWaitForWindowActive(detail.window.get()));
        adapter->schema = ShellFixture::schema("postgres", dropping ? QStringList{"customers"}
                                                                     : QStringList{"customers", "invoices", "orders"});

        if (dropping) {
            ActionButton *drop = detail.view->dropButton();
            // Focusing with a tab reason and pressing Space activates the button from the
            // keyboard.
            drop->setFocus(Qt::TabFocusReason);
            QTest::keyClick(drop, Qt::Key_Space);
            QMessageBox *box = detail.view->dropConfirmation();
            QVERIFY(box);
            QVERIFY(QTest::qWaitForWindowExposed(box));
            // Both operations are held before confirming, so the drop pauses first and then the
            // reload pauses in turn.
            adapter->hold(FakeAdapter::Op::dropTable);
            adapter->hold(FakeAdapter::Op::fetchSchema);
            QTest::keyClick(detail.dialogButton(box, "Drop Table"), Qt::Key_Space);
            // Waits until the drop is really pending before releasing it, so the schema reload
            // starts and is held.
            QTRY_COMPARE(adapter->waiting(FakeAdapter::Op::dropTable), 1);
            adapter->release(FakeAdapter::Op::dropTable);
        } else {
            ActionButton *create = detail.view->createButton();
            create->setFocus(Qt::TabFocusReason);
            QTest::keyClick(create, Qt::Key_Space);
            auto *sheet = qobject_cast<CreateTableSheet *>(detail.view->createTableSheet());
            QVERIFY(sheet);
            QVERIFY(QTest::qWaitForWindowExposed(sheet));
            QTest::keyClicks(sheet->nameField(), "invoices");
            // For Create only the schema read is held; the create itself completes at once.
            adapter->hold(FakeAdapter::Op::fetchSchema);
            QTest::keyClick(sheet->createButton(), Qt::Key_Space);
        }
        QTRY_COMPARE(adapter->waiting(FakeAdapter::Op::fetchSchema), 1);
        QTRY_COMPARE(detail.view->page(), Page::loading);
        // While the reload is pending, focus must be somewhere inside the detail area and not in
        // the sidebar.
        QVERIFY(detail.view->isAncestorOf(detail.window->focusWidget()));
        adapter->release(FakeAdapter::Op::fetchSchema);

        QTRY_VERIFY(!detail.view->createTableSheet() && !detail.view->dropConfirmation());
        // The window active again, as the window manager makes it when the
        // dialog over it closes.
        detail.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(detail.window.get()));
        QTRY_COMPARE(detail.view->page(), Page::content);
        if (dropping) {
            QCOMPARE(detail.listedTables(), QStringList{"customers"});
            // After the drop no table is selected, so focus lands on the table list. After the
            // create "orders" stays selected, so focus lands on its grid.
            QTRY_COMPARE(QApplication::focusWidget(), detail.view->tableList());
        } else {
            QCOMPARE(detail.listedTables(), (QStringList{"customers", "invoices", "orders"}));
            auto *data = qobject_cast<TableDataView *>(detail.view->dataView());
            QVERIFY(data);
            QTRY_COMPARE(QApplication::focusWidget(), data->grid());
        }
    }

    // The banner: shown while an error text is set (the empty text too),
    // dismissed by its button without touching anything else.
    void banner()
    {
        ShellFixture fixture;
        const ConnectionConfig config = fixture.addConnection("Local", "pw");
        ContentView view(fixture.state.get());
        view.resize(900, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        fixture.connectTo(config, "postgres");
        // A connect with no error shows no banner.
        QVERIFY(!view.banner());

        fixture.state->setConnectionError(QString("FATAL: <b>password</b> authentication failed"));
        QVERIFY(view.banner());
        QCOMPARE(view.banner()->messageLabel()->text(), QStringLiteral("FATAL: <b>password</b> authentication failed"));
        // Plain text makes markup in a server message show literally instead of being rendered.
        QCOMPARE(view.banner()->messageLabel()->textFormat(), Qt::PlainText);
        // The banner slides into place, hence QTRY. It ends 16 pixels above the view's bottom
        // edge, and the extra 1 is because QRect::bottom() is top plus height minus 1.
        QTRY_COMPARE(view.banner()->geometry().bottom(), view.height() - 16 - 1);

        // An empty message still counts as an error being set, so the banner and its dismiss
        // button stay.
        fixture.state->setConnectionError(QString());
        QVERIFY(view.banner());
        QCOMPARE(view.banner()->messageLabel()->text(), QString());
        QVERIFY(view.banner()->dismissButton()->isVisible());

        // Opening the picker leaves the banner visible underneath it.
        fixture.state->setShowDatabasePicker(true);
        QVERIFY(view.banner()->isVisible()); // beneath the scrim
        fixture.state->setShowDatabasePicker(false);

        // Dismissing clears only the error: the selected database and the adapter stay.
        QTest::mouseClick(view.banner()->dismissButton(), Qt::LeftButton);
        QVERIFY(!fixture.state->connectionError());
        QTRY_VERIFY(!view.banner());
        QCOMPARE(fixture.state->selectedDatabase(), QStringLiteral("postgres"));
        QVERIFY(fixture.state->activeAdapter());

        // An error that arrives the moment the previous banner has left gets
        // a banner that stays.
        fixture.state->setConnectionError(QString("first"));
        QTRY_COMPARE(view.banner()->geometry().bottom(), view.height() - 16 - 1);
        // The banner's motion is an animation that is a direct child of the view; its finished
        // signal marks the end of the leaving banner's exit.
        auto *motion = view.findChild<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(motion);
        // When the exit finishes with no error set, a new error arrives at exactly that moment.
        connect(motion, &QVariantAnimation::finished, &view, [&] {
            if (!fixture.state->connectionError())
                fixture.state->setConnectionError(QString("second"));
        });
        QTest::mouseClick(view.banner()->dismissButton(), Qt::LeftButton);
        QTRY_COMPARE(fixture.state->connectionError(), QStringLiteral("second"));
        // Flushing deferred deletions removes the old banner, so the banner checked below is a
        // live one that carries the new text.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(view.banner());
        QCOMPARE(view.banner()->messageLabel()->text(), QStringLiteral("second"));
        QTRY_COMPARE(view.banner()->geometry().bottom(), view.height() - 16 - 1);
    }
};

// Runs every private slot of TestDetailArea as a test, once per row for slots that have a _data
// companion.
QTEST_MAIN(TestDetailArea)
#include "tst_detailarea.moc"
