#include "browser/AddRowSheet.h"
#include "browser/FieldRow.h"
#include "browser/FilterPanelView.h"
#include "browser/FilterRowView.h"
#include "browser/PendingEditsBar.h"
#include "browser/RowInspectorView.h"
#include "browser/TableBottomBar.h"
#include "browser/TableDataState.h"
#include "browser/TableDataView.h"
#include "database/DatabaseError.h"
#include "ui/ActionButton.h"
#include "ui/ConfirmationBox.h"

#include "FakeAdapter.h"
#include "TestSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

// The table browser while its loads are pending (the fake adapter holds its
// answers back): where the keyboard goes, and what an answer that returns
// after the user moved on acts on. The browser sits in a window beside a
// list that comes before it in the focus chain, as the sidebar does in the
// application: a keyboard Qt hands on from the browser's last control lands
// there.
class TestBrowserLoads : public QObject {
    Q_OBJECT

public:
    enum class Path {
        next,
        refresh,
        pageSize,
        sortByHeader,
        apply,
        clear,
        savedSet,
        retry,
        inspectorDelete,
        inspectorSave,
        pendingSave,
        discard,
        addRow,
        tableSwitch,
        userMovesAway,
        userMovesAwayFromInspectorSave,
        addRowByMouseFromSidebar,
    };
    Q_ENUM(Path)
    // Where the keyboard is once the rows are shown again.
    enum class Landing { pressed, grid, sidebar };
    Q_ENUM(Landing)

private:
    std::unique_ptr<TestSettings> m_settings;

    struct Browser {
        std::unique_ptr<QWidget> window;
        QListWidget *sidebar = nullptr;
        TableDataView *view = nullptr;
    };

    static TableSchema table(const QString &name)
    {
        return TableSchema{name,
                           {{QStringLiteral("id"), QStringLiteral("integer"), true, false, {}, {}},
                            {QStringLiteral("name"), QStringLiteral("text"), false, true, {}, {}}}};
    }

    static RowList rows(const QString &prefix = QStringLiteral("row"), int count = 5)
    {
        RowList list;
        for (int i = 1; i <= count; ++i)
            list.append({QString::number(i), prefix + QString::number(i)});
        return list;
    }

    // Clicks the first row of the grid; true once the inspector shows it.
    static bool showFirstRowInInspector(TableDataView *view)
    {
        QTableView *grid = view->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
        return QTest::qWaitFor([view] { return view->inspector()->isVisible(); }, 5000);
    }

    // Presses the inspector's Delete and confirms it in its question.
    static bool confirmInspectorDelete(RowInspectorView *inspector)
    {
        QTest::mouseClick(inspector->deleteButton(), Qt::LeftButton);
        auto *box = qobject_cast<ConfirmationBox *>(inspector->deleteConfirmation());
        if (!box || !QTest::qWaitFor([box] { return box->isVisible(); }, 5000))
            return false;
        QTest::mouseClick(box->actionButton(), Qt::LeftButton);
        return true;
    }

    static Browser open(const std::shared_ptr<FakeAdapter> &fake)
    {
        Browser browser;
        browser.window = std::make_unique<QWidget>();
        auto *layout = new QHBoxLayout(browser.window.get());
        browser.sidebar = new QListWidget;
        browser.sidebar->addItem(QStringLiteral("connection"));
        layout->addWidget(browser.sidebar);
        browser.view = new TableDataView(BrowserContext::fixed(fake), table(QStringLiteral("t")));
        layout->addWidget(browser.view, 1);
        browser.window->resize(1200, 700);
        browser.window->show();
        if (!activate(browser))
            return {};
        TableDataState *state = browser.view->state();
        if (!QTest::qWaitFor([state] { return !state->isLoading(); }, 20000))
            return {};
        return browser;
    }

    // The window active, with a keyboard: what a window manager does when the
    // window is shown, or a dialog over it closed.
    static bool activate(const Browser &browser)
    {
        QWidget *window = browser.window.get();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window)
            && QTest::qWaitFor([window] { return QApplication::activeWindow() == window && QApplication::focusWidget(); });
    }

    static void focus(QWidget *widget)
    {
        widget->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), widget);
    }

    static QLineEdit *openCellEditor(TableDataView *view)
    {
        for (QLineEdit *editor : view->grid()->viewport()->findChildren<QLineEdit *>()) {
            if (editor->isVisible())
                return editor;
        }
        return nullptr;
    }

    // The window's keyboard (the one it gives back when a dialog over it
    // closes) is in the browser, on no control a load has hidden.
    static bool keyboardWaitsInBrowser(const Browser &browser)
    {
        QWidget *focus = browser.window->focusWidget();
        return focus && browser.view->isAncestorOf(focus) && focus->isVisible();
    }

private slots:
    void initTestCase() { m_settings = std::make_unique<TestSettings>(); }
    void init() { m_settings->reset(); }

    // Every action that loads rows again from a control of the browser,
    // pressed from the keyboard: through the load the keyboard stays in the
    // browser, and then is on the control pressed, or on the grid where
    // that control is gone.
    void keyboardStaysThroughLoads_data()
    {
        QTest::addColumn<Path>("path");
        QTest::addColumn<Landing>("landing");
        QTest::newRow("Next") << Path::next << Landing::pressed;
        QTest::newRow("Refresh") << Path::refresh << Landing::pressed;
        QTest::newRow("page size") << Path::pageSize << Landing::pressed;
        QTest::newRow("sort by a header") << Path::sortByHeader << Landing::grid;
        QTest::newRow("filter Apply") << Path::apply << Landing::pressed;
        QTest::newRow("filter Clear closes the panel") << Path::clear << Landing::grid;
        QTest::newRow("saved filter set") << Path::savedSet << Landing::pressed;
        QTest::newRow("Retry") << Path::retry << Landing::grid;
        QTest::newRow("inspector Delete") << Path::inspectorDelete << Landing::grid;
        QTest::newRow("inspector Save Changes") << Path::inspectorSave << Landing::grid;
        QTest::newRow("pending edits Save Changes") << Path::pendingSave << Landing::grid;
        QTest::newRow("pending edits Discard") << Path::discard << Landing::grid;
        QTest::newRow("add-row sheet Insert") << Path::addRow << Landing::grid;
        QTest::newRow("table switched from outside") << Path::tableSwitch << Landing::sidebar;
        QTest::newRow("user clicks away meanwhile") << Path::userMovesAway << Landing::sidebar;
        QTest::newRow("user clicks away during an inspector save")
            << Path::userMovesAwayFromInspectorSave << Landing::sidebar;
        QTest::newRow("row added by mouse, keyboard in the sidebar") << Path::addRowByMouseFromSidebar
                                                                    << Landing::sidebar;
    }

    void keyboardStaysThroughLoads()
    {
        QFETCH(Path, path);
        QFETCH(Landing, landing);
        auto fake = std::make_shared<FakeAdapter>();
        fake->rows = rows(QStringLiteral("row"), 1001); // a full page, and more after it
        fake->count = 2500;
        Browser browser = open(fake);
        QVERIFY(browser.view);
        TableDataView *view = browser.view;
        TableDataState *state = view->state();
        TableBottomBar *bar = view->bottomBar();
        FilterPanelView *panel = view->filterPanel();
        const QList<FakeAdapter::Op> loads{FakeAdapter::Op::rowCount, FakeAdapter::Op::fetchRows};

        // Sets up the path and presses its control; `held` are the answers
        // it waits for, released in this order.
        QWidget *pressed = nullptr;
        QList<FakeAdapter::Op> held = loads;
        const auto hold = [&] {
            for (FakeAdapter::Op op : held)
                fake->hold(op);
        };
        const auto openPanelWith = [&](const QString &value) {
            QTest::mouseClick(bar->filtersButton(), Qt::LeftButton);
            QTRY_VERIFY(panel->isVisible());
            FilterRowView *row = panel->rows().first();
            row->valueField()->setFocus(Qt::MouseFocusReason);
            QTest::keyClicks(row->valueField(), value);
        };
        const auto selectFirstRow = [&] {
            QTableView *grid = view->grid();
            const QRect cell = grid->visualRect(grid->model()->index(0, 0));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTRY_VERIFY(view->inspector()->isVisible());
        };
        const auto editFirstName = [&] {
            QTableView *grid = view->grid();
            focus(grid);
            grid->setCurrentIndex(grid->model()->index(0, 1));
            QTest::keyClick(grid, Qt::Key_Return);
            QLineEdit *editor = openCellEditor(view);
            QVERIFY(editor);
            QTest::keyClicks(editor, QStringLiteral(" edited"));
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_VERIFY(view->pendingEditsBar()->isVisible());
        };

        switch (path) {
        case Path::next:
            pressed = bar->nextButton();
            focus(pressed);
            held = {FakeAdapter::Op::fetchRows}; // a page load does not count
            hold();
            QTest::keyClick(pressed, Qt::Key_Space);
            break;
        case Path::refresh:
            pressed = bar->refreshButton();
            focus(pressed);
            hold();
            QTest::keyClick(pressed, Qt::Key_Space);
            break;
        case Path::pageSize:
            pressed = bar->pageSizeBox();
            focus(pressed);
            hold();
            QTest::keyClick(pressed, Qt::Key_Down);
            QCOMPARE(state->pageLimit(), 5000);
            break;
        case Path::sortByHeader: {
            pressed = view->grid();
            focus(pressed);
            hold();
            QHeaderView *header = view->grid()->horizontalHeader();
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
            break;
        }
        case Path::apply:
            openPanelWith(QStringLiteral("row1"));
            pressed = panel->applyButton();
            focus(pressed);
            hold();
            QTest::keyClick(pressed, Qt::Key_Space);
            break;
        case Path::clear:
            openPanelWith(QStringLiteral("row1"));
            pressed = panel->clearButton();
            focus(pressed);
            hold();
            QTest::keyClick(pressed, Qt::Key_Space);
            break;
        case Path::savedSet: {
            openPanelWith(QStringLiteral("row1"));
            state->saveFilterSet(QStringLiteral("Recent"));
            pressed = panel->savedFiltersButton();
            focus(pressed);
            QTest::keyClick(pressed, Qt::Key_Space);
            QMenu *menu = panel->savedFiltersMenu();
            QTRY_VERIFY(menu->isVisible());
            hold();
            menu->setActiveAction(menu->actions().first());
            QTest::keyClick(menu, Qt::Key_Return);
            QTRY_VERIFY(!menu->isVisible());
            QVERIFY(activate(browser));
            break;
        }
        case Path::retry:
            fake->fail(FakeAdapter::Op::fetchRows, DatabaseError::queryFailed(QStringLiteral("gone away")));
            QTest::mouseClick(bar->refreshButton(), Qt::LeftButton);
            QTRY_VERIFY(view->retryButton()->isVisible());
            fake->succeed(FakeAdapter::Op::fetchRows);
            pressed = view->retryButton();
            focus(pressed);
            hold();
            QTest::keyClick(pressed, Qt::Key_Space);
            break;
        case Path::inspectorDelete: {
            selectFirstRow();
            pressed = view->inspector()->deleteButton();
            focus(pressed);
            QTest::keyClick(pressed, Qt::Key_Space);
            auto *box = qobject_cast<ConfirmationBox *>(view->inspector()->deleteConfirmation());
            QVERIFY(box);
            QTRY_VERIFY(box->isVisible());
            held = {FakeAdapter::Op::deleteRow, FakeAdapter::Op::fetchRows};
            hold();
            QTest::keyClick(box->actionButton(), Qt::Key_Space);
            QTRY_VERIFY(!box->isVisible());
            QVERIFY(activate(browser));
            break;
        }
        case Path::inspectorSave:
        case Path::userMovesAwayFromInspectorSave: {
            selectFirstRow();
            QLineEdit *field = view->inspector()->fields().at(1)->lineEdit();
            QVERIFY(field);
            field->setFocus(Qt::MouseFocusReason);
            QTest::keyClicks(field, QStringLiteral(" edited"));
            pressed = view->inspector()->saveButton();
            QVERIFY(pressed->isEnabled());
            focus(pressed);
            held = {FakeAdapter::Op::updateRow, FakeAdapter::Op::fetchRows};
            hold();
            QTest::keyClick(pressed, Qt::Key_Space);
            fake->rows[0][1] = QStringLiteral("row1 edited");
            if (path == Path::userMovesAwayFromInspectorSave) {
                // A refused save: Save stays enabled, with the edit kept.
                fake->fail(FakeAdapter::Op::updateRow, DatabaseError::queryFailed(QStringLiteral("refused")));
                held = {FakeAdapter::Op::updateRow};
                fake->release(FakeAdapter::Op::fetchRows);
                QTRY_VERIFY(fake->waiting(FakeAdapter::Op::updateRow) > 0);
                browser.sidebar->setFocus(Qt::MouseFocusReason);
            }
            break;
        }
        case Path::pendingSave:
            editFirstName();
            pressed = view->pendingEditsBar()->saveButton();
            focus(pressed);
            held = {FakeAdapter::Op::updateRow};
            hold();
            QTest::keyClick(pressed, Qt::Key_Space);
            break;
        case Path::discard:
            editFirstName();
            pressed = view->pendingEditsBar()->discardButton();
            focus(pressed);
            held = {};
            QTest::keyClick(pressed, Qt::Key_Space);
            break;
        case Path::addRow: {
            pressed = bar->addRowButton();
            focus(pressed);
            QTest::keyClick(pressed, Qt::Key_Space);
            QTRY_VERIFY(view->addRowSheet() && view->addRowSheet()->isVisible());
            held = {FakeAdapter::Op::insertRow, FakeAdapter::Op::rowCount, FakeAdapter::Op::fetchRows};
            hold();
            QTest::keyClick(view->addRowSheet()->insertButton(), Qt::Key_Space);
            break;
        }
        case Path::addRowByMouseFromSidebar:
            focus(browser.sidebar);
            QTest::mouseClick(bar->addRowButton(), Qt::LeftButton);
            QTRY_VERIFY(view->addRowSheet() && view->addRowSheet()->isVisible());
            held = {FakeAdapter::Op::insertRow, FakeAdapter::Op::rowCount, FakeAdapter::Op::fetchRows};
            hold();
            QTest::mouseClick(view->addRowSheet()->insertButton(), Qt::LeftButton);
            break;
        case Path::tableSwitch:
            focus(browser.sidebar);
            hold();
            view->setTable(table(QStringLiteral("other")));
            break;
        case Path::userMovesAway:
            pressed = bar->refreshButton();
            focus(pressed);
            hold();
            QTest::keyClick(pressed, Qt::Key_Space);
            QVERIFY(state->isLoading());
            browser.sidebar->setFocus(Qt::MouseFocusReason);
            break;
        }

        // While the answers are held back the keyboard waits in the browser
        // (unless the user put it elsewhere).
        for (FakeAdapter::Op op : held) {
            QTRY_VERIFY(fake->waiting(op) > 0);
            if (landing != Landing::sidebar)
                QVERIFY2(keyboardWaitsInBrowser(browser),
                         qPrintable(QStringLiteral("the keyboard is on %1").arg(
                             browser.window->focusWidget() ? browser.window->focusWidget()->metaObject()->className()
                                                           : "nothing")));
            fake->release(op);
        }
        QTRY_VERIFY(!state->isLoading());
        QTRY_VERIFY(!state->isSavingEdits() && !view->inspector()->isDeleting() && !view->inspector()->isSaving());
        if (path == Path::addRow || path == Path::addRowByMouseFromSidebar) {
            QTRY_VERIFY(!view->addRowSheet());
            QVERIFY(activate(browser));
        }

        QWidget *expected = landing == Landing::pressed ? pressed
                          : landing == Landing::grid    ? static_cast<QWidget *>(view->grid())
                                                        : static_cast<QWidget *>(browser.sidebar);
        QTRY_COMPARE(QApplication::focusWidget(), expected);
        // And it stays there.
        QTest::qWait(20);
        QCOMPARE(QApplication::focusWidget(), expected);
    }

    // The keyboard handed to the grid after an inspector Delete shows where
    // it is, also when the grid is scrolled to its right: the current cell
    // is one the user can see, and the view stays where the user put it.
    void gridGivenTheKeyboardShowsItsCell()
    {
        auto fake = std::make_shared<FakeAdapter>();
        fake->rows = rows(QStringLiteral("a name long enough to need the grid scrolled across to read it whole "), 5);
        fake->count = 5;
        Browser browser = open(fake);
        QVERIFY(browser.view);
        browser.window->resize(800, 600);
        TableDataView *view = browser.view;
        RowInspectorView *inspector = view->inspector();
        QTableView *grid = view->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
        QTRY_VERIFY(inspector->isVisible());
        QScrollBar *across = grid->horizontalScrollBar();
        QTRY_VERIFY(across->maximum() > 0);
        across->setValue(across->maximum());
        QVERIFY(across->value() > 0);
        focus(inspector->deleteButton());
        QTest::keyClick(inspector->deleteButton(), Qt::Key_Space);
        auto *box = qobject_cast<ConfirmationBox *>(inspector->deleteConfirmation());
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QTest::keyClick(box->actionButton(), Qt::Key_Space);
        QTRY_VERIFY(!box->isVisible());
        QVERIFY(activate(browser));
        QTRY_VERIFY(!view->state()->isLoading() && !inspector->isDeleting());

        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid));
        QVERIFY(across->value() > 0);
        const QModelIndex current = grid->currentIndex();
        QVERIFY(current.isValid());
        QVERIFY2(grid->viewport()->rect().intersects(grid->visualRect(current)), "the current cell is out of view");
    }

    // An inspector Delete or Save whose answer returns after another table
    // was set acts on nothing of the new table: its count (still loading)
    // is kept, and so are its rows.
    void inspectorAnswerAfterTableSwitch_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::newRow("Delete") << true;
        QTest::newRow("Save Changes") << false;
    }

    void inspectorAnswerAfterTableSwitch()
    {
        QFETCH(bool, deleting);
        auto fake = std::make_shared<FakeAdapter>();
        fake->rows = rows();
        fake->count = 5;
        Browser browser = open(fake);
        QVERIFY(browser.view);
        TableDataView *view = browser.view;
        TableDataState *state = view->state();
        RowInspectorView *inspector = view->inspector();

        QVERIFY(showFirstRowInInspector(view));
        const FakeAdapter::Op write = deleting ? FakeAdapter::Op::deleteRow : FakeAdapter::Op::updateRow;
        fake->hold(write);
        if (deleting) {
            QVERIFY(confirmInspectorDelete(inspector));
        } else {
            QLineEdit *field = inspector->fields().at(1)->lineEdit();
            field->setFocus(Qt::MouseFocusReason);
            QTest::keyClicks(field, QStringLiteral(" edited"));
            QTest::mouseClick(inspector->saveButton(), Qt::LeftButton);
        }
        QTRY_COMPARE(fake->waiting(write), 1);

        // Another table, whose load is still out when the answer returns.
        fake->hold(FakeAdapter::Op::rowCount);
        fake->hold(FakeAdapter::Op::fetchRows);
        fake->rows = rows(QStringLiteral("other"));
        view->setTable(table(QStringLiteral("other")));
        fake->release(write);
        fake->release(FakeAdapter::Op::rowCount);
        fake->release(FakeAdapter::Op::fetchRows);
        QTRY_VERIFY(!state->isLoading());
        QTRY_VERIFY(!inspector->isDeleting() && !inspector->isSaving());

        QCOMPARE(state->table().name, QStringLiteral("other"));
        QCOMPARE(state->totalRowCount(), std::optional<qint64>(5));
        QCOMPARE(view->statusLabel()->text(), QStringLiteral("1\u20135 of ~5 rows"));
        QCOMPARE(view->bottomBar()->pageLabel()->text(), QStringLiteral("Page 1 of 1 pages"));
        // The new table's page was loaded once, by its own reload.
        int otherPages = 0;
        for (const FakeAdapter::Call &call : fake->callsOf(FakeAdapter::Op::fetchRows))
            otherPages += call.arguments.first() == QLatin1String("other") ? 1 : 0;
        QCOMPARE(otherPages, 1);
    }

    // Refresh pressed while an inspector Delete runs: the page load the
    // delete asks for when it returns would overtake the reload and drop
    // the count it brings. The reload, sent after the delete, shows the
    // page without the row already.
    void deleteAnswerDuringAReload()
    {
        auto fake = std::make_shared<FakeAdapter>();
        fake->rows = rows();
        fake->count = 5;
        Browser browser = open(fake);
        QVERIFY(browser.view);
        TableDataView *view = browser.view;
        TableDataState *state = view->state();
        RowInspectorView *inspector = view->inspector();

        QVERIFY(showFirstRowInInspector(view));
        fake->hold(FakeAdapter::Op::deleteRow);
        QVERIFY(confirmInspectorDelete(inspector));
        QTRY_COMPARE(fake->waiting(FakeAdapter::Op::deleteRow), 1);

        fake->hold(FakeAdapter::Op::rowCount);
        fake->hold(FakeAdapter::Op::fetchRows);
        QTest::mouseClick(view->bottomBar()->refreshButton(), Qt::LeftButton);
        QVERIFY(state->isLoading());
        fake->rows.removeFirst(); // the server's rows once the delete is in
        fake->release(FakeAdapter::Op::deleteRow);
        fake->release(FakeAdapter::Op::rowCount);
        fake->release(FakeAdapter::Op::fetchRows);
        QTRY_VERIFY(!state->isLoading() && !inspector->isDeleting());

        // The estimate does not see the delete yet; the app counts it.
        QCOMPARE(state->totalRowCount(), std::optional<qint64>(4));
        QCOMPARE(view->statusLabel()->text(), QStringLiteral("1\u20134 of ~4 rows"));
        QCOMPARE(view->bottomBar()->pageLabel()->text(), QStringLiteral("Page 1 of 1 pages"));
    }

    // The add-row sheet's insert, returning after the sheet was closed and
    // another table set, neither counts the row into that table nor loads
    // it again.
    void insertAnswerAfterTableSwitch()
    {
        auto fake = std::make_shared<FakeAdapter>();
        fake->rows = rows();
        fake->count = 5;
        Browser browser = open(fake);
        QVERIFY(browser.view);
        TableDataView *view = browser.view;
        TableDataState *state = view->state();

        QTest::mouseClick(view->bottomBar()->addRowButton(), Qt::LeftButton);
        QTRY_VERIFY(view->addRowSheet() && view->addRowSheet()->isVisible());
        fake->hold(FakeAdapter::Op::insertRow);
        QTest::mouseClick(view->addRowSheet()->insertButton(), Qt::LeftButton);
        QTRY_COMPARE(fake->waiting(FakeAdapter::Op::insertRow), 1);
        QTest::mouseClick(view->addRowSheet()->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->addRowSheet());

        view->setTable(table(QStringLiteral("other")));
        QTRY_VERIFY(!state->isLoading());
        const qsizetype loads = fake->callsOf(FakeAdapter::Op::rowCount).size();
        // The held answer resumes the insert's task at once, here.
        fake->release(FakeAdapter::Op::insertRow);
        QVERIFY(!state->isLoading());
        QCOMPARE(fake->callsOf(FakeAdapter::Op::rowCount).size(), loads);
        QCOMPARE(view->statusLabel()->text(), QStringLiteral("1\u20135 of ~5 rows"));
    }
};

QTEST_MAIN(TestBrowserLoads)
#include "tst_browserloads.moc"
