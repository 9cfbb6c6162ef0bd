/*
 * Drives the table browser widget through real mouse clicks and key presses on the offscreen
 * platform, with each test checking both what the widgets show and what the server holds
 * afterwards. The private helpers open a browser on one table and wait until it is exposed, active
 * and done loading. They also click cells and headers, find the visible cell editor, type and
 * commit values, and measure colours and text layout from grabbed window images. initTestCase
 * creates every table the tests read in a single script, and init resets the test settings before
 * each test function. Tests that write to shared tables such as people, drinks or held set the
 * rows back themselves or start from resetHeldRows, because later tests rely on the seeded values.
 */
#include "browser/AddRowSheet.h"
#include "browser/ColumnLayout.h"
#include "browser/FilterPanelView.h"
#include "browser/FieldRow.h"
#include "browser/FilterRowView.h"
#include "browser/PendingEditsBar.h"
#include "browser/RowGridModel.h"
#include "browser/RowInspectorView.h"
#include "browser/SavedFilterStore.h"
#include "browser/TableBottomBar.h"
#include "browser/TableDataState.h"
#include "browser/TableDataView.h"
#include "browser/UnsavedEditsQuestion.h"
#include "browser/Badge.h"
#include "ui/ActionButton.h"

#include "BrowserFixture.h"
#include "FakeAdapter.h"
#include "HeldRowLock.h"
#include "ServerSessionProbe.h"
#include "TestSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QWindow>
#include <QStackedWidget>
#include <QTableView>
#include <QMessageBox>
#include <QScopeGuard>
#include <QStyle>
#include <QTest>
#include <QTextLayout>
#include <cmath>

// The table browser driven by clicks and keys on the offscreen platform,
// against the test cluster.
class TestTableDataView : public QObject {
    Q_OBJECT

    BrowserFixture m_db;
    // Created in initTestCase and reset by init before every test function, so no saved setting
    // carries from one test into the next.
    std::unique_ptr<TestSettings> m_settings;

    // Builds a browser on `table` at 1100×700 and shows it, returning it only once its window is
    // exposed, active and its first load has ended (20 s at most). Any failed wait gives nullptr,
    // which every caller turns into a failure with QVERIFY(view). Without `context` the view uses
    // the fixture's own connection; failuresBlameTheFiltersOnlyForTheirOwn passes one for a less
    // privileged role.
    std::unique_ptr<TableDataView> openView(const QString &table, std::optional<BrowserContext> context = {})
    {
        auto view = std::make_unique<TableDataView>(context.value_or(m_db.context()), m_db.table(table));
        view->resize(1100, 700);
        view->show();
        // Clicks and grabs on a window that is not exposed yet are lost or come back blank, so
        // this waits before anything else.
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        // Keyboard tests need the window active: key clicks and focus changes go to the focus
        // widget of the active window.
        view->activateWindow();
        if (!QTest::qWaitForWindowActive(view.get()))
            return nullptr;
        TableDataState *state = view->state();
        // The state flips isLoading back to false when the page has arrived, so the grid shows
        // rows when this returns.
        if (!QTest::qWaitFor([state] { return !state->isLoading(); }, 20000))
            return nullptr;
        return view;
    }

    // Clicks the centre of a cell's visual rectangle in the grid's viewport, which is where the
    // grid takes mouse input. A row scrolled out of sight has an empty rectangle, so callers use
    // rows near the top.
    static void clickCell(TableDataView &view, int row, int column)
    {
        QTableView *grid = view.grid();
        const QRect rect = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // WCAG contrast of `ink` (maybe translucent) drawn over `background`.
    static qreal contrast(QColor ink, const QColor &background)
    {
        // Mixes a translucent ink into the background by its alpha so the ratio is measured on the
        // colour the eye sees. Example: white ink at alpha 0.5 over black gives 0.5 in each
        // channel.
        const qreal a = ink.alphaF();
        ink.setRgbF(float(ink.redF() * a + background.redF() * (1 - a)),
                    float(ink.greenF() * a + background.greenF() * (1 - a)),
                    float(ink.blueF() * a + background.blueF() * (1 - a)), 1.0f);
        const auto luminance = [](const QColor &c) {
            // Turns an sRGB channel from 0–1 into linear light. Values up to 0.04045 are scaled
            // linearly and the rest follow the 2.4 power curve, as WCAG's relative luminance
            // defines.
            const auto channel = [](qreal v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        const qreal l1 = luminance(ink);
        const qreal l2 = luminance(background);
        // The ratio puts the lighter luminance over the darker, each plus 0.05, so it runs from 1
        // to 21. Black on white gives (1 + 0.05) / (0 + 0.05) = 21, and the tests demand at least
        // 4.5.
        return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
    }

    // The colour a widget shows at `point` (its own coordinates).
    static QColor shownAt(QWidget *widget, QPoint point)
    {
        // Grabs the whole top-level window, so the colour includes whatever is painted over or
        // under the widget. The point is mapped into window coordinates and then scaled by the
        // image's device pixel ratio, because the grab is in device pixels.
        const QImage image = widget->window()->grab().toImage();
        const QPoint at = widget->mapTo(widget->window(), point) * image.devicePixelRatio();
        return image.pixelColor(at);
    }

    // The colour most of a widget's area shows: the background its text is
    // drawn on.
    static QColor mostlyShown(QWidget *widget)
    {
        // The area is the widget's rectangle in window coordinates, scaled to device pixels like
        // the image.
        const QImage image = widget->window()->grab().toImage();
        const QRect area(widget->mapTo(widget->window(), QPoint(0, 0)) * image.devicePixelRatio(),
                         widget->size() * image.devicePixelRatio());
        // Every pixel in the area is counted by its RGB value. The background is taken to be the
        // most frequent colour, since glyphs cover only a small part of a button.
        QHash<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                ++counts[image.pixel(x, y)];
        }
        // Starts from RGB 0, whose count reads as 0 when black never occurs, so the first colour
        // with any pixels replaces it. On equal counts the colour met first in the hash's order
        // stays.
        QRgb most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > counts.value(most))
                most = it.key();
        }
        return QColor::fromRgb(most);
    }

    // A label shows all of its text: wrapped into as many lines as it
    // needs (a word longer than a line broken inside it), or on one line
    // that is wide enough.
    static bool readsWhole(QLabel *label)
    {
        // A label that does not wrap reads whole only if it is at least as wide as its preferred
        // size on one line.
        if (!label->wordWrap())
            return label->width() >= label->sizeHint().width();
        QString text = label->text();
        // QTextLayout does not break at '\n', so each newline becomes a line separator to force
        // the same breaks the label shows.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(text, label->font());
        QTextOption option;
        // Breaks at word boundaries and, for a word longer than the line, inside the word. A long
        // constraint name therefore counts as several lines, not as one line that overflows.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal needed = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Each line gets the label's inner width, which is its contents width less the margin
            // on both sides. The heights of all lines add up to the room the text needs.
            line.setLineWidth(label->contentsRect().width() - 2 * label->margin());
            needed += line.height();
        }
        layout.endLayout();
        // Two checks must both pass. The label must be at least as tall as its own
        // height-for-width, and its inner height must hold the summed line heights, rounded up to
        // whole pixels.
        return label->height() >= label->heightForWidth(label->width())
            && label->contentsRect().height() - 2 * label->margin() >= std::ceil(needed);
    }

    // A row counts as selected if the state holds one, if the grid's selection model has any
    // selection, or if the inspector is visible. All three must be clear.
    static bool nothingSelected(TableDataView &view)
    {
        return !view.state()->selectedRowId() && !view.grid()->selectionModel()->hasSelection()
            && !view.inspector()->isVisible();
    }

    // The grid creates cell editors as QLineEdit children of its viewport, so this searches there.
    static QLineEdit *openEditor(TableDataView &view)
    {
        // Closed editors linger until deleted: only a visible one is open.
        const auto editors = view.grid()->viewport()->findChildren<QLineEdit *>();
        for (QLineEdit *editor : editors) {
            if (editor->isVisible())
                return editor;
        }
        return nullptr;
    }

    // Types into a cell's editor and commits it with Return.
    static void editCell(TableDataView &view, int row, int column, const QString &text)
    {
        clickCell(view, row, column);
        QLineEdit *editor = openEditor(view);
        QVERIFY(editor);
        // The editor may open with the old value, so selecting all makes the typed text replace it
        // instead of being inserted into it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The commit is not immediate, so this waits until no visible editor is left.
        QTRY_VERIFY(!openEditor(view));
    }

    // Three rows, (1, 'v1', 'w1') to (3, 'v3', 'w3'), in key order.
    void resetHeldRows()
    {
        // Replaces every row of held. The n column stays NULL. Tests that change held start here
        // because the rows before differ from test to test.
        m_db.exec(QStringLiteral("DELETE FROM held;"
                                 "INSERT INTO held SELECT g, 'v' || g, 'w' || g FROM generate_series(1, 3) g;"));
    }

    // Clicks 10 pixels into the section from its left edge, halfway down the header. That is
    // inside the section's label and clear of the resize handles between sections.
    static void clickHeader(TableDataView &view, int section)
    {
        QHeaderView *header = view.grid()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
    }

    // Selects the field's text first so the typed text replaces whatever it held, loaded or
    // pending.
    static void typeInto(QLineEdit *field, const QString &text)
    {
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    // The inspector's delete button, then "Delete" in its confirmation.
    static void deleteInInspector(TableDataView &view)
    {
        // The confirmation is fetched right after the click without waiting, so the view must have
        // it shown by the time mouseClick returns.
        QTest::mouseClick(view.inspector()->deleteButton(), Qt::LeftButton);
        QMessageBox *confirmation = view.inspector()->deleteConfirmation();
        QVERIFY(confirmation && confirmation->isVisible());
        // The button is found by its text. When no button reads "Delete", QFAIL ends the current
        // test.
        for (QAbstractButton *button : confirmation->buttons()) {
            if (button->text() == QLatin1String("Delete")) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        QFAIL("no Delete button");
    }

    // findText looks for the label as the box shows it. A size of 1000 therefore reads "1,000"
    // under the US English locale that initTestCase sets.
    static void choosePageSize(TableDataView &view, const QString &size)
    {
        QComboBox *box = view.bottomBar()->pageSizeBox();
        box->setCurrentIndex(box->findText(size));
        // setCurrentIndex emits currentIndexChanged but not activated, which Qt sends only for a
        // user's choice. The signal is emitted here so the view reacts as it would to a pick from
        // the list.
        emit box->activated(box->currentIndex());
    }

    // Chooses the column and the operator by their shown text. Each choice emits activated, as a
    // user's pick would, and then the value is typed over the field's old text. The filter is only
    // set up here: applying it is left to the caller.
    static void setFilter(FilterRowView *row, const QString &column, const QString &op, const QString &value)
    {
        row->columnBox()->setCurrentIndex(row->columnBox()->findText(column));
        emit row->columnBox()->activated(row->columnBox()->currentIndex());
        row->operatorBox()->setCurrentIndex(row->operatorBox()->findText(op));
        emit row->operatorBox()->activated(row->operatorBox()->currentIndex());
        row->valueField()->selectAll();
        QTest::keyClicks(row->valueField(), value);
    }

private slots:
    // Runs once before all tests. It needs a server, fixes the locale that page sizes and counts
    // are formatted in, and creates every table in one script.
    void initTestCase()
    {
        TARNEL_REQUIRE_SERVER();
        // Status and page-size texts such as "1,000" and "1–250 of ~250 rows" are compared
        // literally, so the number format must not follow the machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_settings = std::make_unique<TestSettings>();
        m_db.open(QStringLiteral("browser_view"));
        // The script builds several tables. people has 250 rows, where even ids get the note
        // 'even' and odd ids NULL. priced has a generated column and a check constraint whose long
        // name tests wrapping of error messages. wide has six padded text columns that overflow a
        // narrow grid. long_values has a body of 40,000 letters plus 'END' and a note with spaces
        // and a tab. orders_low is analyzed at 200 rows and then grows to 300, so its estimate
        // stays low.
        m_db.exec(QStringLiteral(
            "CREATE TABLE people (id serial PRIMARY KEY, name text NOT NULL, note text);"
            "INSERT INTO people (name, note) SELECT 'person ' || g, CASE WHEN g % 2 = 0 THEN 'even' END"
            " FROM generate_series(1, 250) g;"
            "ANALYZE people;"
            "CREATE TABLE empty_one (id integer PRIMARY KEY);"
            "CREATE TABLE long_values (id integer PRIMARY KEY, body text, note text);"
            "CREATE TABLE priced (id integer PRIMARY KEY, price integer NOT NULL,"
            " doubled integer GENERATED ALWAYS AS (price * 2) STORED);"
            "INSERT INTO priced VALUES (1, 10), (2, 20);"
            "ALTER TABLE priced ADD CONSTRAINT priced_price_must_never_be_below_zero_whatever_the_order_says"
            " CHECK (price >= 0);"
            "CREATE TABLE wide (id integer PRIMARY KEY, a text, b text, c text, d text, e text, f text);"
            "INSERT INTO wide SELECT g, 'alpha value of row ' || g || ' padded out', 'bravo value of row ' || g || ' padded',"
            " 'charlie value of row ' || g || ' padded', 'delta value of row ' || g || ' padded',"
            " 'echo value of row ' || g || ' padded', 'foxtrot value of row ' || g || ' padded'"
            " FROM generate_series(1, 20) g;"
            "INSERT INTO long_values VALUES (1, repeat('abcdefghij', 4000) || 'END', '  padded\tvalue  ');"
            // 300 rows each, counted right, counted low and never counted
            // (autovacuum kept away from the last two so they stay so).
            "CREATE TABLE orders_counted (id integer PRIMARY KEY);"
            "INSERT INTO orders_counted SELECT generate_series(1, 300); ANALYZE orders_counted;"
            "CREATE TABLE orders_low (id integer PRIMARY KEY) WITH (autovacuum_enabled = false);"
            "INSERT INTO orders_low SELECT generate_series(1, 200); ANALYZE orders_low;"
            "INSERT INTO orders_low SELECT generate_series(201, 300);"
            "CREATE TABLE orders_fresh (id integer PRIMARY KEY) WITH (autovacuum_enabled = false);"
            "INSERT INTO orders_fresh SELECT generate_series(1, 300);"
            "CREATE TABLE counted (id serial PRIMARY KEY, name text) WITH (autovacuum_enabled = false);"
            "INSERT INTO counted (name) SELECT 'c' || g FROM generate_series(1, 5) g; ANALYZE counted;"
            "CREATE TABLE held (id integer PRIMARY KEY, v text, w text, n integer);"
            "CREATE TABLE guarded (id integer PRIMARY KEY, n integer);"
            "INSERT INTO guarded VALUES (1, 1), (2, 2), (3, 3);"
            "CREATE TABLE drinks (id integer PRIMARY KEY, name text);"
            "INSERT INTO drinks VALUES (1, 'Coffee'), (2, 'Tea');"
            // The same words apart by a space and by each character that
            // breaks a line.
            "CREATE TABLE separated (id integer PRIMARY KEY, v text);"
            "INSERT INTO separated VALUES (1, 'first second'), (2, 'first' || chr(8232) || 'second'),"
            " (3, 'first' || chr(8233) || 'second'), (4, 'first' || chr(133) || 'second'),"
            " (5, 'first' || chr(11) || 'second'), (6, 'first' || chr(12) || 'second');"));
    }

    // Runs before each test function, and before each data row of a data-driven test.
    void init() { m_settings->reset(); }

    // An adapter whose answers are there at once ends the first load inside
    // the view's constructor: the view still shows the page, sized to it.
    void pageAnsweredAtOnceIsShownSized()
    {
        // A FakeAdapter with one row and a count of 1. The second value is wider than the default
        // column width, so the sizing can be told apart from the default.
        auto fake = std::make_shared<FakeAdapter>();
        const TableSchema table{QStringLiteral("t"),
                                {{QStringLiteral("id"), QStringLiteral("integer"), true, false, {}, {}},
                                 {QStringLiteral("v"), QStringLiteral("text"), false, true, {}, {}}}};
        fake->rows = {{QStringLiteral("1"), QStringLiteral("a value wider than the default")}};
        fake->count = 1;
        // Built directly rather than with openView. The check needs the state the constructor
        // leaves, before any event loop runs.
        TableDataView view(BrowserContext::fixed(fake), table);
        // The fake answers at once, so the first load has already finished inside the constructor.
        // The grid must still be the current page and hold the row.
        QVERIFY(!view.state()->isLoading());
        QCOMPARE(view.content()->currentWidget(), view.grid());
        QCOMPARE(view.grid()->model()->rowCount(), 1);
        QCOMPARE(view.statusLabel()->text(), QStringLiteral("1\u20131 of ~1 rows"));
        // Column 1's ideal width from the state must exceed the default width and be the width the
        // header applied. A load that ends during construction must still size the columns.
        const int ideal = view.state()->columnIdealWidths().value(1);
        QVERIFY(ideal > ColumnLayout::defaultWidth);
        QCOMPARE(view.grid()->horizontalHeader()->sectionSize(1), ideal);
    }

    void showsRowsAndStatus()
    {
        // people has 250 rows and the default page size is 1000. Everything therefore fits on one
        // page, and both paging buttons stay disabled.
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        QCOMPARE(view->content()->currentWidget(), view->grid());
        QCOMPARE(view->titleLabel()->text(), QStringLiteral("people"));
        QCOMPARE(view->statusLabel()->text(), QStringLiteral("1\u2013250 of ~250 rows"));
        QCOMPARE(view->bottomBar()->pageLabel()->text(), QStringLiteral("Page 1 of 1 pages"));
        QVERIFY(!view->bottomBar()->previousButton()->isEnabled());
        QVERIFY(!view->bottomBar()->nextButton()->isEnabled());
        // The key column's header carries the "[PK]" marker after two spaces. Its section width of
        // 78 pixels is compared exactly.
        QCOMPARE(view->grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("id  [PK]"));
        QCOMPARE(view->grid()->horizontalHeader()->sectionSize(0), 78);
        // Row 0's note is NULL in the database. The model shows it as the text "NULL" in italics,
        // not as an empty string, so it cannot be mistaken for an empty value.
        QCOMPARE(view->grid()->model()->index(0, 2).data().toString(), QStringLiteral("NULL"));
        QVERIFY(view->grid()->model()->index(0, 2).data(Qt::FontRole).value<QFont>().italic());
        QVERIFY(!view->pendingEditsBar()->isVisible());
        QVERIFY(!view->inspector()->isVisible());
    }

    // Moving the keyboard into the grid and sorting by a header select no
    // row: the inspector stays closed and the columns stay under the
    // pointer. Only the user's own choice of a row opens it.
    void focusAndSortingSelectNothing()
    {
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        QVERIFY(nothingSelected(*view));
        QTableView *grid = view->grid();
        // Out of the grid and back in with Tab.
        for (int i = 0; i < 30 && QApplication::focusWidget() == grid; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(QApplication::focusWidget() != grid);
        // Tab is pressed until focus comes back to the grid. A grid that selected its current row
        // on focus-in would fail the check that follows.
        for (int i = 0; i < 30 && QApplication::focusWidget() != grid; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid);
        // Pending events run before checking, so a selection posted for later would still be seen.
        QCoreApplication::processEvents();
        QVERIFY(nothingSelected(*view));

        const int gridWidth = grid->width();
        QHeaderView *header = grid->horizontalHeader();
        // Clicks the name column's header, which sorts and reloads. The grid's width is compared
        // before and after, because a selection opening the inspector would narrow it.
        const QPoint nameHeader(header->sectionViewportPosition(1) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->state()->sortOrder().size(), 1);
        QCoreApplication::processEvents();
        QVERIFY(nothingSelected(*view));
        QCOMPARE(grid->width(), gridWidth);

        // Tab leaves the grid instead of walking its cells.
        grid->setFocus(Qt::MouseFocusReason);
        // Inside the grid, Tab would normally move the current cell. The view must pass it on so
        // focus leaves the grid.
        QTest::keyClick(grid, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != grid);
        QVERIFY(nothingSelected(*view));
    }

    // F2 and Return open the editor of the current cell, as a click does;
    // on a key column they only select the row.
    void keyboardStartsAnEdit_data()
    {
        // Each key runs the same test: F2 and Return must act alike.
        QTest::addColumn<int>("key");
        QTest::newRow("F2") << int(Qt::Key_F2);
        QTest::newRow("Return") << int(Qt::Key_Return);
    }

    void keyboardStartsAnEdit()
    {
        QFETCH(int, key);
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        // Sorting by the key puts id 1 in row 0 and id 2 in row 1. The expected "person 2" and
        // CellID{1, 1} follow from that order.
        view->state()->sortByColumn(0);
        QTRY_VERIFY(!view->state()->isLoading());
        QTableView *grid = view->grid();
        clickCell(*view, 0, 0);
        QCOMPARE(view->state()->selectedRowId(), 0);
        // Down moves the current cell and the selected row from 0 to 1 together, without opening
        // an editor.
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(view->state()->selectedRowId(), 1);
        QTest::keyClick(grid, Qt::Key(key)); // the key column: nothing to edit
        QVERIFY(!openEditor(*view));
        QCOMPARE(view->state()->editingCell(), std::nullopt);

        // Right moves from the key column to name, an editable column, so the same key now opens
        // an editor on "person 2".
        QTest::keyClick(grid, Qt::Key_Right);
        QTest::keyClick(grid, Qt::Key(key));
        QLineEdit *editor = openEditor(*view);
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("person 2"));
        QCOMPARE(view->state()->editingCell(), (CellID{1, 1}));
        QTest::keyClicks(editor, QStringLiteral("renamed")); // typing replaces the value
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!openEditor(*view));
        // After Return the value is recorded as pending for row 1, column 1, and no cell is being
        // edited any more.
        QCOMPARE(view->state()->pendingValue(1, 1), QStringLiteral("renamed"));
        QCOMPARE(view->state()->editingCell(), std::nullopt);
    }

    void textsAreReadable_data()
    {
        QTest::addColumn<QPalette>("palette");
        // The light row uses the style's standard palette. The dark row copies it and replaces the
        // window, base, button and text roles, so both extremes are checked.
        QPalette light = QApplication::style()->standardPalette();
        QPalette dark = light;
        for (const auto &[role, colour] : {std::pair{QPalette::Window, QColor(0x32, 0x32, 0x32)},
                                            std::pair{QPalette::Base, QColor(0x1e, 0x1e, 0x1e)},
                                            std::pair{QPalette::Button, QColor(0x3c, 0x3c, 0x3c)},
                                            std::pair{QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0)},
                                            std::pair{QPalette::Text, QColor(0xf0, 0xf0, 0xf0)},
                                            std::pair{QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0)}})
            dark.setColor(role, colour);
        QTest::newRow("light") << light;
        QTest::newRow("dark") << dark;
    }

    // The NULL marker of the grid and the filter panel's "Save…" and "Clear"
    // reach 4.5:1 against what is drawn behind them.
    void textsAreReadable()
    {
        QFETCH(QPalette, palette);
        const QPalette before = QApplication::palette();
        // Sets the application palette before the view exists so every widget starts with it. The
        // scope guard puts the old palette back even when a check fails and returns early.
        QApplication::setPalette(palette);
        auto restore = qScopeGuard([before] { QApplication::setPalette(before); });
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        view->state()->sortByColumn(0);
        QTRY_VERIFY(!view->state()->isLoading());
        QTableView *grid = view->grid();
        // After sorting by key, row 0 is id 1, whose note is NULL, so column 2 holds the NULL
        // marker.
        const QModelIndex null = grid->model()->index(0, 2);
        QCOMPARE(null.data().toString(), QStringLiteral("NULL"));
        const QColor marker = null.data(Qt::ForegroundRole).value<QColor>();
        // Samples the cell two pixels in from its bottom-right corner, away from the marker's
        // glyphs, to get the background the marker is drawn on.
        const QColor cell = shownAt(grid->viewport(), grid->visualRect(null).bottomRight() - QPoint(2, 2));
        QVERIFY2(contrast(marker, cell) >= 4.5, qPrintable(QString::number(contrast(marker, cell))));

        QTest::mouseClick(view->bottomBar()->filtersButton(), Qt::LeftButton);
        FilterPanelView *panel = view->filterPanel();
        // Typing a value into the first filter row enables Save…. The disabled look of the button
        // is not what this measures.
        QTest::keyClicks(panel->rows().first()->valueField(), QStringLiteral("3")); // "Save…" enabled
        QVERIFY(panel->saveButton()->isEnabled());
        for (ActionButton *button : {panel->saveButton(), panel->clearButton()}) {
            // The background is taken as the most common colour over the button's area, and the
            // ink is the colour the button itself reports. A failure message names the button, the
            // ratio and both colours.
            const QColor behind = mostlyShown(button);
            const qreal ratio = contrast(button->currentForeground(), behind);
            QVERIFY2(ratio >= 4.5, qPrintable(button->text() + QStringLiteral(": ") + QString::number(ratio) + " " + button->currentForeground().name(QColor::HexArgb) + " on " + behind.name()));
        }
    }

    void editSaveByClicksAndKeys()
    {
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        // Sorting by key maps rows to ids: row 1 is id 2 ("person 2") and row 3 is id 4, whose
        // note is "even".
        view->state()->sortByColumn(0);
        QTRY_VERIFY(!view->state()->isLoading());

        // Clicking a key cell selects the row, which opens the inspector, but opens no editor.
        clickCell(*view, 0, 0); // a key cell opens no editor but selects the row
        QVERIFY(!openEditor(*view));
        QCOMPARE(view->state()->selectedRowId(), 0);
        QTRY_VERIFY(view->inspector()->isVisible());

        clickCell(*view, 1, 1);
        QLineEdit *editor = openEditor(*view);
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("person 2"));
        QCOMPARE(view->state()->selectedRowId(), 1);
        editor->selectAll();
        // The typed value ends in two spaces. The pending value and the cell's text are "renamed",
        // so trailing spaces are trimmed when the edit is recorded.
        QTest::keyClicks(editor, QStringLiteral("renamed  "));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!openEditor(*view));
        QCOMPARE(view->state()->pendingValue(1, 1), QStringLiteral("renamed"));
        QCOMPARE(view->grid()->model()->index(1, 1).data().toString(), QStringLiteral("renamed"));
        // A pending cell gets a background colour, which tells it apart from saved cells.
        QVERIFY(view->grid()->model()->index(1, 1).data(Qt::BackgroundRole).isValid());

        // Escape records nothing.
        clickCell(*view, 2, 2);
        editor = openEditor(*view);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("ignored"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!openEditor(*view));
        QCOMPARE(view->state()->pendingValue(2, 2), std::nullopt);
        QCOMPARE(view->state()->editingCell(), std::nullopt);

        // Empty text on a cell with text: saved as NULL.
        clickCell(*view, 3, 2);
        editor = openEditor(*view);
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("even"));
        // Clearing a cell that held text records NULL, not an empty string. The database check
        // below reads it back as "<null>".
        editor->clear();
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!openEditor(*view));

        QVERIFY(view->pendingEditsBar()->isVisible());
        // Two rows carry edits, ids 2 and 4. The Escape on row 2 added nothing.
        QCOMPARE(view->pendingEditsBar()->countLabel()->text(), QStringLiteral("2 rows with unsaved changes"));
        QTest::mouseClick(view->pendingEditsBar()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->pendingEditsBar()->isVisible());
        // The fixture's query helper reads NULL as "<null>", so the two checks tell a renamed name
        // from a note set to NULL.
        QCOMPARE(m_db.query(QStringLiteral("SELECT name FROM people WHERE id = 2")), QStringList({"renamed"}));
        QCOMPARE(m_db.query(QStringLiteral("SELECT note FROM people WHERE id = 4")), QStringList({"<null>"}));
        // After the save the grid shows NULL again for the cleared cell, now without the pending
        // background.
        QCOMPARE(view->grid()->model()->index(3, 2).data().toString(), QStringLiteral("NULL"));
    }

    void cellEditorKeepsTheWholeValue()
    {
        // The grid draws at most a thousand characters of a cell; its editor
        // starts from the whole value and never cuts or trims it.
        const QString body = longValue();
        // Row 0 of long_values holds a body far longer than the grid draws. Its display text must
        // be shorter than the stored value.
        auto view = openView(QStringLiteral("long_values"));
        QVERIFY(view);
        QVERIFY(view->grid()->model()->index(0, 1).data().toString().size() < body.size());

        clickCell(*view, 0, 1);
        QLineEdit *editor = openEditor(*view);
        QVERIFY(editor);
        QCOMPARE(editor->text(), body);
        // Return on an unchanged editor records no pending value, even though the text held more
        // than the grid showed.
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!openEditor(*view));
        QCOMPARE(view->state()->pendingValue(0, 1), std::nullopt);

        // Entering a padded value and leaving it for another cell records nothing.
        clickCell(*view, 0, 2);
        editor = openEditor(*view);
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("  padded\tvalue  "));
        // Leaving the padded note by clicking another cell commits the editor. Its text equals the
        // loaded value, spaces and tab included, so no edit is recorded and the pending-edits bar
        // stays hidden.
        clickCell(*view, 0, 1);
        QTRY_COMPARE(view->state()->editingCell(), (CellID{0, 1}));
        QVERIFY(view->state()->pendingEdits().isEmpty());
        QVERIFY(!view->pendingEditsBar()->isVisible());

        // Typing at the end of the long value keeps all of it, and so does the save.
        editor = openEditor(*view);
        QVERIFY(editor);
        // End moves the cursor past the whole value, so "!" is appended to all 40,003 characters.
        // The pending value must be the full body plus "!".
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, QStringLiteral("!"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!openEditor(*view));
        QCOMPARE(view->state()->pendingValue(0, 1), body + QStringLiteral("!"));
        QTest::mouseClick(view->pendingEditsBar()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->pendingEditsBar()->isVisible());
        QCOMPARE(view->state()->saveEditError(), std::nullopt);
        // The helper checks the stored body, which is the whole value followed by "!". The note
        // must come back from the save with its spaces and tab unchanged.
        QVERIFY(holdsLongValue(m_db, QStringLiteral("long_values"), QStringLiteral("body"), QStringLiteral("!")));
        QCOMPARE(m_db.query(QStringLiteral("SELECT note FROM long_values")), QStringList({"  padded\tvalue  "}));
    }

    void generatedColumnIsReadOnly()
    {
        auto view = openView(QStringLiteral("priced"));
        QVERIFY(view);
        // Sorting by key makes row 1 id 2, whose price of 20 gives a generated doubled value of
        // 40.
        view->state()->sortByColumn(0);
        QTRY_VERIFY(!view->state()->isLoading());

        // A click on a generated cell opens no editor; it selects the row.
        clickCell(*view, 1, 2);
        QVERIFY(!openEditor(*view));
        QCOMPARE(view->state()->editingCell(), std::nullopt);
        QCOMPARE(view->state()->selectedRowId(), 1);
        // The generated column's cells lack Qt::ItemIsEditable. Its header tooltip says the column
        // is generated and read only.
        QVERIFY(!(view->grid()->model()->index(1, 2).flags() & Qt::ItemIsEditable));
        QCOMPARE(view->grid()->model()->headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("Generated column \u2014 read only"));

        // The inspector shows it as read-only text; the other column stays editable.
        QTRY_VERIFY(view->inspector()->isVisible());
        // In the inspector the generated field has no line edit, only a label with the value and
        // the same tooltip. The price field next to it is still a line edit.
        FieldRow *doubled = view->inspector()->fields().at(2);
        QVERIFY(!doubled->isEditable());
        QVERIFY(!doubled->lineEdit());
        QCOMPARE(doubled->valueLabel()->text(), QStringLiteral("40"));
        QCOMPARE(doubled->valueLabel()->toolTip(), QStringLiteral("Generated column \u2014 read only"));
        QLineEdit *price = view->inspector()->fields().at(1)->lineEdit();
        QVERIFY(price);
        price->selectAll();
        QTest::keyClicks(price, QStringLiteral("25"));
        // Saving the inspector writes price 25, and the server recomputes doubled as 50. The grid
        // shows 50 after the reload, so the page was read again, not patched.
        QTest::mouseClick(view->inspector()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->inspector()->isSaving());
        QCOMPARE(view->inspector()->saveError(), std::nullopt);
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(m_db.query(QStringLiteral("SELECT price || ':' || doubled FROM priced WHERE id = 2")),
                 QStringList({"25:50"}));
        QCOMPARE(view->grid()->model()->index(1, 2).data().toString(), QStringLiteral("50"));
    }

    void saveLeavesAnOpenEditorAlone()
    {
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        view->state()->sortByColumn(0);
        QTRY_VERIFY(!view->state()->isLoading());
        // With rows sorted by key, row 9 is id 10 and row 8 is id 9. Both have a NULL note, being
        // odd or unset, so each result tells which edit was written.
        clickCell(*view, 9, 2);
        QLineEdit *editor = openEditor(*view);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("committed"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!openEditor(*view));
        clickCell(*view, 8, 2);
        editor = openEditor(*view);
        QVERIFY(editor);
        // The second editor stays open with uncommitted text while Save is pressed on the bar.
        QTest::keyClicks(editor, QStringLiteral("still typing"));
        QTest::mouseClick(view->pendingEditsBar()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isSavingEdits());
        // Only the committed edit reaches the database. The open editor's text is neither saved
        // nor lost, and the same editor is still the visible one afterwards.
        QCOMPARE(m_db.query(QStringLiteral("SELECT note FROM people WHERE id = 10")), QStringList({"committed"}));
        QCOMPARE(m_db.query(QStringLiteral("SELECT note FROM people WHERE id = 9")), QStringList({"<null>"}));
        QCOMPARE(openEditor(*view), editor);
    }

    void discardDropsEdits()
    {
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        clickCell(*view, 0, 2);
        QLineEdit *editor = openEditor(*view);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("x"));
        QTest::keyClick(editor, Qt::Key_Return); // the editor commits once back in the event loop
        QTRY_VERIFY(!openEditor(*view));
        QVERIFY(view->pendingEditsBar()->isVisible());
        // Discard takes effect at once: the bar hides and no pending edit is left, with no wait on
        // the server.
        QTest::mouseClick(view->pendingEditsBar()->discardButton(), Qt::LeftButton);
        QVERIFY(!view->pendingEditsBar()->isVisible());
        QVERIFY(view->state()->pendingEdits().isEmpty());
    }

    void headerClickSortsAndNextPages()
    {
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        // A page limit of 100 splits the 250 rows into pages of 100, 100 and 50.
        view->state()->setPageLimit(100);
        QTRY_VERIFY(!view->state()->isLoading());
        QHeaderView *header = view->grid()->horizontalHeader();
        const QPoint idHeader(header->sectionViewportPosition(0) + 10, header->height() / 2);
        // The first click on id sorts ascending, with 1 first. The second click sorts descending,
        // with 250 first, and the header's indicator shows section 0 descending.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, idHeader);
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->grid()->model()->index(0, 0).data().toString(), QStringLiteral("1"));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, idHeader);
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->grid()->model()->index(0, 0).data().toString(), QStringLiteral("250"));
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

        // Descending, page 1 holds ids 250 to 151, so page 2 starts at 150. The status reads
        // 101–200 of about 250.
        QTest::mouseClick(view->bottomBar()->nextButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->state()->currentPage(), 1);
        QCOMPARE(view->grid()->model()->index(0, 0).data().toString(), QStringLiteral("150"));
        QCOMPARE(view->statusLabel()->text(), QStringLiteral("101\u2013200 of ~250 rows"));
        QVERIFY(view->bottomBar()->previousButton()->isEnabled());
    }

    // Next is on exactly while rows follow, whatever the count says.
    void nextEndsWithTheLastRow_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("lastLabel");
        // Each table holds 300 rows, and the estimate is right, low (200) or missing. Next must
        // still lead to exactly three pages. Only a known estimate lets the label give a total, so
        // the never-counted table shows "Page 3" alone.
        QTest::newRow("count right") << QStringLiteral("orders_counted") << QStringLiteral("Page 3 of 3 pages");
        QTest::newRow("count low") << QStringLiteral("orders_low") << QStringLiteral("Page 3 of 3 pages");
        QTest::newRow("never counted") << QStringLiteral("orders_fresh") << QStringLiteral("Page 3");
    }

    void nextEndsWithTheLastRow()
    {
        QFETCH(QString, table);
        QFETCH(QString, lastLabel);
        auto view = openView(table);
        QVERIFY(view);
        TableBottomBar *bar = view->bottomBar();
        // Picks a page size of 100 the way a user would, including the activated signal.
        bar->pageSizeBox()->setCurrentIndex(bar->pageSizeBox()->findText(QStringLiteral("100")));
        emit bar->pageSizeBox()->activated(bar->pageSizeBox()->currentIndex());
        QTRY_VERIFY(!view->state()->isLoading());
        int pages = 1;
        // Presses Next while it is enabled, at most five times. A Next that stayed on after the
        // last page makes pages exceed 3 and fails the comparison below instead of looping
        // forever.
        while (bar->nextButton()->isEnabled() && pages < 6) {
            QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
            QTRY_VERIFY(!view->state()->isLoading());
            ++pages;
            // Every page reached must show rows in the grid, never the empty page.
            QCOMPARE(view->content()->currentWidget(), view->grid());
        }
        QCOMPARE(pages, 3);
        QCOMPARE(bar->pageLabel()->text(), lastLabel);
        QVERIFY2(view->statusLabel()->text().startsWith(QStringLiteral("201\u2013300 ")),
                 qPrintable(view->statusLabel()->text()));
        // Row 99 of the last page is id 300, the last row, so the third page is full and nothing
        // was skipped.
        QCOMPARE(view->grid()->model()->index(99, 0).data().toString(), QStringLiteral("300"));
    }

    void emptyAndErrorStates()
    {
        auto view = openView(QStringLiteral("empty_one"));
        QVERIFY(view);
        // A table with no rows shows the empty page with the table's name and an empty status
        // text.
        QCOMPARE(view->content()->currentWidget(), view->emptyPage());
        QCOMPARE(view->emptyDescription()->text(), QStringLiteral("empty_one contains no rows."));
        QCOMPARE(view->statusLabel()->text(), QString());

        // Renaming the table away makes the next refresh fail. The error page names the missing
        // table, and the bottom bar hides while the error shows.
        m_db.exec(QStringLiteral("ALTER TABLE empty_one RENAME TO empty_two"));
        QTest::mouseClick(view->bottomBar()->refreshButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->content()->currentWidget(), view->errorPage());
        QVERIFY(view->errorLabel()->text().contains(QStringLiteral("empty_one")));
        QVERIFY(!view->bottomBar()->isVisible());
        // With the name restored, Retry loads again and returns to the empty page, not to the
        // grid.
        m_db.exec(QStringLiteral("ALTER TABLE empty_two RENAME TO empty_one"));
        QTest::mouseClick(view->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->content()->currentWidget(), view->emptyPage());
    }

    // The second click of a double-click edits the cell of the first press,
    // although selecting the row showed the inspector in between and the
    // grid narrowed under the pointer (at its right edge the inspector now
    // lies under it).
    void doubleClickEditsTheCellUnderThePointer_data()
    {
        // Each row clicks at a different spot on the same row. At the right edge the inspector
        // lies under the pointer after the first click, which tests that the second click still
        // reaches the grid's cell.
        QTest::addColumn<bool>("rightEdge");
        QTest::newRow("middle of the grid") << false;
        QTest::newRow("right edge") << true;
    }

    void doubleClickEditsTheCellUnderThePointer()
    {
        QFETCH(bool, rightEdge);
        auto view = openView(QStringLiteral("wide"));
        QVERIFY(view);
        // Sorting by key gives row 6 a fixed content. The point used is picked on that row, before
        // the inspector opens.
        view->state()->sortByColumn(0);
        QTRY_VERIFY(!view->state()->isLoading());
        QTableView *grid = view->grid();
        QWidget *viewport = grid->viewport();
        QVERIFY(!view->inspector()->isVisible());
        const int wide = viewport->width();
        const int y = grid->visualRect(grid->model()->index(6, 0)).center().y();
        // The x is either a third of the viewport width or 12 pixels before its right edge. The
        // cell there must be editable and its value is kept for the editor check.
        const QPoint inViewport(rightEdge ? viewport->width() - 12 : viewport->width() / 3, y);
        const QModelIndex target = grid->indexAt(inViewport);
        QVERIFY(target.isValid());
        QVERIFY(view->state()->isEditableColumn(target.column()));
        const QString value = target.data().toString();
        // The clicks go to the window at window coordinates. Whichever widget lies there after the
        // layout change gets them, as with a real pointer.
        const QPoint at = viewport->mapTo(view.get(), inViewport);

        // The first click selects the row, which shows the inspector and narrows the grid. The
        // waits below let that layout settle first.
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(view->state()->selectedRowId(), target.row());
        QTRY_VERIFY(view->inspector()->isVisible());
        QTRY_VERIFY(viewport->width() < wide);
        QCoreApplication::processEvents();
        // At the right edge the widget under the point is no longer the grid's viewport or any of
        // its children.
        QWidget *under = view->childAt(at);
        QVERIFY(under);
        if (rightEdge)
            QVERIFY(!viewport->isAncestorOf(under) && under != viewport);

        // The second click of the double-click, at the same place.
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        QCOMPARE(view->state()->editingCell(), (CellID{target.row(), target.column()}));
        QLineEdit *editor = openEditor(*view);
        QVERIFY(editor);
        // The editor opens on the target cell, not on whatever cell now lies under the point, and
        // it holds that cell's value with the focus. The inspector records no change from the
        // click.
        QCOMPARE(grid->indexAt(editor->geometry().center()), target);
        QCOMPARE(editor->text(), value);
        QVERIFY(editor->hasFocus());
        QVERIFY(!view->inspector()->hasChanges());
        QCOMPARE(view->state()->selectedRowId(), target.row());
    }

    // The inspector is beside the grid only while a row is selected; its
    // button works only then. Without a selection the grid has all the room.
    void inspectorOnlyWithASelectedRow()
    {
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        QVERIFY(!view->inspector()->isVisible());
        QVERIFY(!view->inspectorButton()->isEnabled());
        const int gridWidth = view->grid()->width();
        // Selecting a row shows the inspector beside the grid, enables its button and narrows the
        // grid. A refresh clears the selection, hides the inspector and gives the grid its full
        // width back.
        clickCell(*view, 2, 0);
        QVERIFY(view->inspector()->isVisible());
        QVERIFY(view->inspectorButton()->isEnabled());
        QTRY_VERIFY(view->grid()->width() < gridWidth);
        QTest::mouseClick(view->bottomBar()->refreshButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isLoading());
        QVERIFY(!view->inspector()->isVisible());
        QVERIFY(!view->inspectorButton()->isEnabled());
        QTRY_COMPARE(view->grid()->width(), gridWidth);
    }

    // Inspector fields show their values from the start, not scrolled to
    // their end.
    void inspectorFieldsShowTheStartOfTheirValues()
    {
        auto view = openView(QStringLiteral("long_values"));
        QVERIFY(view);
        clickCell(*view, 0, 0);
        QTRY_VERIFY(view->inspector()->isVisible());
        // Columns 1 and 2 hold the long body and the padded note. Each field must have its cursor
        // at 0, with the cursor rectangle in the left quarter of the field, so the start of the
        // value is visible.
        for (const int column : {1, 2}) {
            QLineEdit *field = view->inspector()->fields().at(column)->lineEdit();
            QVERIFY(field->text().size() > 10);
            QCOMPARE(field->cursorPosition(), 0);
            QVERIFY(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < field->width() / 4);
        }
    }

    // Errors read whole where they appear, also beside the inspector in a
    // narrow view: the pending-edits bar's, the inspector's and the load
    // error's.
    void errorsReadWhole_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("pending edits") << QStringLiteral("pending");
        QTest::newRow("pending edits, check constraint") << QStringLiteral("pending, check");
        QTest::newRow("inspector") << QStringLiteral("inspector");
        QTest::newRow("load error") << QStringLiteral("load");
    }

    void errorsReadWhole()
    {
        QFETCH(QString, where);
        auto view = openView(QStringLiteral("priced"));
        QVERIFY(view);
        // 640×600 is narrow enough that, with the inspector open, error texts must wrap to be
        // read.
        view->resize(640, 600);
        view->state()->sortByColumn(0);
        QTRY_VERIFY(!view->state()->isLoading());
        QLabel *error = nullptr;
        if (where.startsWith(QLatin1String("pending"))) {
            // The pending-edits cases edit price in row 0 and save from the bar. "-5" is a number
            // the server accepts as a value but the check refuses, so the error names the long
            // constraint. The other text is not a number at all.
            clickCell(*view, 0, 1);
            QLineEdit *editor = openEditor(*view);
            QVERIFY(editor);
            editor->selectAll();
            // A price the server reads, refused by a check whose name is
            // longer than the line.
            QTest::keyClicks(editor, where.endsWith(QLatin1String("check"))
                                         ? QStringLiteral("-5")
                                         : QStringLiteral("not a number at all, which the server refuses"));
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_VERIFY(view->pendingEditsBar()->isVisible());
            QTest::mouseClick(view->pendingEditsBar()->saveButton(), Qt::LeftButton);
            QTRY_VERIFY(view->state()->saveEditError().has_value());
            error = view->pendingEditsBar()->errorLabel();
            // The label shows exactly the state's save error, so readsWhole measures the real
            // message.
            QCOMPARE(error->text(), *view->state()->saveEditError());
        } else if (where == QLatin1String("inspector")) {
            clickCell(*view, 0, 0);
            // Clicking the key cell opens the inspector on row 0, and the text is typed into its
            // price field.
            QLineEdit *price = view->inspector()->fields().at(1)->lineEdit();
            price->selectAll();
            QTest::keyClicks(price, QStringLiteral("not a number at all, which the server refuses"));
            QTest::mouseClick(view->inspector()->saveButton(), Qt::LeftButton);
            QTRY_VERIFY(view->inspector()->saveError().has_value());
            error = view->inspector()->errorLabel();
            QCOMPARE(error->text(), *view->inspector()->saveError());
        } else {
            // The load-error case renames the table, refreshes, and renames it back at once. The
            // error page keeps the failed load's message until another load runs.
            m_db.exec(QStringLiteral("ALTER TABLE priced RENAME TO priced_for_a_while"));
            QTest::mouseClick(view->bottomBar()->refreshButton(), Qt::LeftButton);
            QTRY_VERIFY(!view->state()->isLoading());
            m_db.exec(QStringLiteral("ALTER TABLE priced_for_a_while RENAME TO priced"));
            error = view->errorLabel();
        }
        // Pending layout events run so the label has its final size before it is measured.
        QCoreApplication::processEvents();
        QVERIFY(error->isVisible());
        QVERIFY(error->text().size() > 20);
        // The label must be visible, longer than 20 characters and read whole. A failure prints
        // its size and text.
        QVERIFY2(readsWhole(error), qPrintable(QStringLiteral("%1x%2: %3").arg(error->width()).arg(error->height())
                                                   .arg(error->text())));
        // The label's rectangle mapped into the view must lie inside the view, so no part of the
        // text is outside the window.
        const QRect shown(error->mapTo(view.get(), QPoint(0, 0)), error->size());
        QVERIFY(view->rect().contains(shown));
    }

    void inspectorToggleKeepsSelection()
    {
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        clickCell(*view, 4, 0);
        QVERIFY(view->inspector()->isVisible());
        QCOMPARE(view->inspectorButton()->toolTip(), QStringLiteral("Hide Inspector"));
        // Hiding the inspector keeps row 4 selected, and the button's tooltip flips between Hide
        // and Show. Showing it again loads the selected row's values.
        QTest::mouseClick(view->inspectorButton(), Qt::LeftButton);
        QVERIFY(!view->inspector()->isVisible());
        QCOMPARE(view->inspectorButton()->toolTip(), QStringLiteral("Show Inspector"));
        QCOMPARE(view->state()->selectedRowId(), 4);
        QTest::mouseClick(view->inspectorButton(), Qt::LeftButton);
        QVERIFY(view->inspector()->isVisible());
        QCOMPARE(view->inspector()->originalValues(), view->state()->rowData().at(4));

        // A save in the inspector reloads the page; the grid still shows the
        // selected row as selected.
        view->state()->sortByColumn(0);
        QTRY_VERIFY(!view->state()->isLoading());
        clickCell(*view, 4, 0);
        QLineEdit *note = view->inspector()->fields().at(2)->lineEdit();
        QTest::keyClicks(note, QStringLiteral("seen"));
        QTest::mouseClick(view->inspector()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->inspector()->isSaving());
        // Right after the inspector's save ends, the reload is already done. The state still
        // selects row 4, and the grid's selection model holds exactly that one row.
        QVERIFY(!view->state()->isLoading());
        QCOMPARE(view->state()->selectedRowId(), 4);
        QCOMPARE(view->state()->rowData().at(4).at(2), QStringLiteral("seen"));
        const QModelIndexList selected = view->grid()->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), 4);
        // Puts id 5's note back to NULL, as initTestCase made it, for later tests.
        m_db.exec(QStringLiteral("UPDATE people SET note = NULL WHERE id = 5"));
    }

    void filterPanelAppliesAndSavesSets()
    {
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        TableBottomBar *bar = view->bottomBar();
        QCOMPARE(bar->filtersButton()->toolTip(), QStringLiteral("Show Filters"));
        QTest::mouseClick(bar->filtersButton(), Qt::LeftButton);
        FilterPanelView *panel = view->filterPanel();
        QVERIFY(panel->isVisible());
        QCOMPARE(bar->filtersButton()->toolTip(), QStringLiteral("Hide Filters"));
        // A new panel has one filter row, no And/Or header and a disabled Save…, since an empty
        // filter leaves nothing to save.
        QCOMPARE(panel->rows().size(), 1);
        QVERIFY(!panel->connectorHeader()->isVisible());
        QVERIFY(!panel->saveButton()->isEnabled());

        FilterRowView *row = panel->rows().first();
        QCOMPARE(row->columnBox()->currentText(), QStringLiteral("id"));
        // Sets the operator to ≤ and types 3 into the value field. The filter becomes id ≤ 3,
        // which makes Save… usable, and the row widget is kept rather than rebuilt on each key.
        row->operatorBox()->setCurrentIndex(row->operatorBox()->findText(QStringLiteral("\u2264")));
        emit row->operatorBox()->activated(row->operatorBox()->currentIndex());
        QTest::keyClicks(row->valueField(), QStringLiteral("3"));
        QVERIFY(panel->saveButton()->isEnabled());
        QCOMPARE(panel->rows().first(), row); // typing does not rebuild the rows

        QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isLoading());
        // id ≤ 3 leaves three rows.
        QCOMPARE(view->state()->rowData().size(), 3);
        // The rows are shown again with the panel, the keyboard on Apply; the
        // view shows them in a queued pass after the load has ended.
        QTRY_VERIFY(row->valueField()->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), panel->applyButton());
        // Return in a value applies the filters as well.
        row->valueField()->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), row->valueField());
        // Return in the value field applies at once. id ≤ 5 gives five rows and id ≤ 3 gives three
        // again, and after each load the focus is back in the field.
        for (const auto &[value, rows] : {std::pair{"5", 5}, std::pair{"3", 3}}) {
            row->valueField()->selectAll();
            QTest::keyClicks(row->valueField(), QString::fromLatin1(value));
            QTest::keyClick(row->valueField(), Qt::Key_Return);
            QTRY_VERIFY(!view->state()->isLoading());
            QCOMPARE(view->state()->rowData().size(), rows);
            // The keyboard stays in the field, ready for the next value.
            QTRY_COMPARE(QApplication::focusWidget(), row->valueField());
        }
        // With a filter applied, the filters button switches to its filled symbol and takes an
        // active colour.
        QCOMPARE(bar->filtersButton()->symbol(), QStringLiteral("line.3.horizontal.decrease.circle.fill"));
        QVERIFY(bar->filtersButton()->activeColor().has_value());

        QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
        QVERIFY(panel->savePopover()->isVisible());
        // A name of spaces only keeps the popover's Save disabled, and Return in the field saves
        // nothing. A name with trailing spaces is saved trimmed, as "Recent", and the popover
        // closes with an empty field.
        QTest::keyClicks(panel->saveNameField(), QStringLiteral("   "));
        QVERIFY(!panel->savePopoverSaveButton()->isEnabled());
        QTest::keyClick(panel->saveNameField(), Qt::Key_Return);
        QVERIFY(view->state()->savedFilters().isEmpty());
        QTest::keyClicks(panel->saveNameField(), QStringLiteral("Recent  "));
        QTest::keyClick(panel->saveNameField(), Qt::Key_Return);
        QVERIFY(!panel->savePopover()->isVisible());
        QCOMPARE(panel->saveNameField()->text(), QString());
        QCOMPARE(view->state()->savedFilters().size(), 1);
        QCOMPARE(view->state()->savedFilters().first().name, QStringLiteral("Recent"));
        QCOMPARE(panel->savedFiltersButton()->symbol(), QStringLiteral("bookmark.fill"));
        // The saved-filters menu lists the set, a separator and its delete entry, three actions in
        // all. The bookmark symbol fills once a set exists.
        const QList<QAction *> entries = panel->savedFiltersMenu()->actions();
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0)->text(), QStringLiteral("Recent"));
        QVERIFY(entries.at(1)->isSeparator());
        QCOMPARE(entries.at(2)->text(), QStringLiteral("Delete \"Recent\""));

        // Loading the set after its filter was edited shows the set's value
        // again, the value the rows are filtered by.
        QTest::keyClicks(panel->rows().first()->valueField(), QStringLiteral("0"));
        QCOMPARE(view->state()->filters().first().value, QStringLiteral("30"));
        // Triggering the set's entry restores value 3 in the one row shown and reloads three rows.
        entries.at(0)->trigger();
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->state()->rowData().size(), 3);
        QCOMPARE(panel->rows().size(), 1);
        QCOMPARE(panel->rows().first()->valueField()->text(), QStringLiteral("3"));

        // Deleting the set from its own menu entry.
        entries.at(2)->trigger();
        QVERIFY(view->state()->savedFilters().isEmpty());
        QCOMPARE(SavedFilterStore::load(view->state()->savedFiltersKey()).size(), 0);
        QCOMPARE(panel->savedFiltersButton()->symbol(), QStringLiteral("bookmark"));
        QCOMPARE(panel->savedFiltersMenu()->actions().size(), 1);
        QCOMPARE(panel->savedFiltersMenu()->actions().first()->text(), QStringLiteral("No saved filters"));

        // Add a second filter: the connector header appears.
        QTest::mouseClick(panel->addFilterButton(), Qt::LeftButton);
        QCOMPARE(panel->rows().size(), 2);
        QVERIFY(panel->connectorHeader()->isVisible());
        QTest::mouseClick(panel->orButton(), Qt::LeftButton);
        QCOMPARE(view->state()->filterConnector(), FilterConnector::or_);
        QTest::mouseClick(panel->rows().at(1)->removeButton(), Qt::LeftButton);
        QTRY_COMPARE(panel->rows().size(), 1);

        // Clear closes the panel, reloads all 250 rows and returns the filters button to its plain
        // symbol.
        QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
        QVERIFY(!panel->isVisible());
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->state()->rowData().size(), 250);
        QCOMPARE(bar->filtersButton()->symbol(), QStringLiteral("line.3.horizontal.decrease"));
    }

    void failedFilterKeepsTheFiltersReachable()
    {
        auto view = openView(QStringLiteral("priced"));
        QVERIFY(view);
        FilterPanelView *panel = view->filterPanel();

        // No row matches: the empty page says so.
        QTest::mouseClick(view->bottomBar()->filtersButton(), Qt::LeftButton);
        // priced holds prices 10 and 20, so price = 999 matches nothing and the empty page names
        // the table and the filters.
        setFilter(panel->rows().first(), QStringLiteral("price"), QStringLiteral("="), QStringLiteral("999"));
        QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->content()->currentWidget(), view->emptyPage());
        QCOMPARE(view->emptyDescription()->text(), QStringLiteral("No rows in priced match the filters."));

        // A value the server refuses: the error says the filters failed, and
        // the panel with its Clear stays on screen.
        setFilter(panel->rows().first(), QStringLiteral("price"), QStringLiteral(">"), QStringLiteral("abc"));
        QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->content()->currentWidget(), view->errorPage());
        QVERIFY2(view->errorLabel()->text().startsWith(QStringLiteral("The filters could not be applied.\n\n")),
                 qPrintable(view->errorLabel()->text()));
        QVERIFY(view->errorLabel()->text().contains(QStringLiteral("abc")));
        QVERIFY(panel->isVisible());
        QVERIFY(panel->clearButton()->isVisible());
        // Retry repeats the same failing filter. The panel stays open and Clear reloads both rows
        // into the grid.
        QTest::mouseClick(view->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isLoading());
        QVERIFY(panel->isVisible());
        QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->content()->currentWidget(), view->grid());
        QCOMPARE(view->state()->rowData().size(), 2);

        // A filter carried over to a table without its column, with the
        // panel hidden: the panel comes back with the filter that failed.
        QTest::mouseClick(view->bottomBar()->filtersButton(), Qt::LeftButton);
        // price = 10 matches one row. The panel is then hidden while that filter stays applied.
        setFilter(panel->rows().first(), QStringLiteral("price"), QStringLiteral("="), QStringLiteral("10"));
        QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->state()->rowData().size(), 1);
        QTest::mouseClick(view->bottomBar()->filtersButton(), Qt::LeftButton);
        QVERIFY(!panel->isVisible());
        // people has no price column, so the kept filter fails there. The view shows the error and
        // opens the panel again so the failed filter and Clear are on screen.
        view->setTable(m_db.table(QStringLiteral("people")));
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->content()->currentWidget(), view->errorPage());
        QVERIFY(view->errorLabel()->text().contains(QStringLiteral("price")));
        QVERIFY(panel->isVisible());
        QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->content()->currentWidget(), view->grid());
    }

    // A page change keeps pending edits on their rows; a save writes every
    // edited row, the one on another page too.
    void pendingEditsSurvivePagingAndSave()
    {
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        // With a page size of 100 and a click on id sorting ascending, row 5 of page 1 is id 6.
        choosePageSize(*view, QStringLiteral("100"));
        QTRY_VERIFY(!view->state()->isLoading());
        QHeaderView *header = view->grid()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->grid()->model()->index(5, 0).data().toString(), QStringLiteral("6"));
        editCell(*view, 5, 2, QStringLiteral("typed on 6"));

        TableBottomBar *bar = view->bottomBar();
        QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isLoading());
        // On page 2, row 5 is id 106. It gets no pending background, so the edit stays with id 6
        // and not with the row position. The bar still counts one row.
        QCOMPARE(view->grid()->model()->index(5, 0).data().toString(), QStringLiteral("106"));
        QVERIFY(!view->grid()->model()->index(5, 2).data(Qt::BackgroundRole).isValid());
        QVERIFY(view->pendingEditsBar()->isVisible());
        QCOMPARE(view->pendingEditsBar()->countLabel()->text(), QStringLiteral("1 row with unsaved changes"));
        // Row 1 of page 2 is id 102. Edits now sit on two pages.
        editCell(*view, 1, 2, QStringLiteral("typed on 102"));
        QCOMPARE(view->pendingEditsBar()->countLabel()->text(), QStringLiteral("2 rows with unsaved changes"));

        // Back on page 1, id 6's cell shows its pending text with the pending background.
        QTest::mouseClick(bar->previousButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->grid()->model()->index(5, 2).data().toString(), QStringLiteral("typed on 6"));
        QVERIFY(view->grid()->model()->index(5, 2).data(Qt::BackgroundRole).isValid());

        QTest::mouseClick(view->pendingEditsBar()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->pendingEditsBar()->isVisible());
        // One save writes both rows, including the one whose page is not shown.
        QCOMPARE(m_db.query(QStringLiteral("SELECT id || ':' || coalesce(note, '-') FROM people"
                                           " WHERE note LIKE 'typed%' ORDER BY id")),
                 QStringList({"6:typed on 6", "102:typed on 102"}));
        QCOMPARE(view->grid()->model()->index(5, 2).data().toString(), QStringLiteral("typed on 6"));
        // Ids 6 and 102 are even, so their notes go back to 'even'.
        m_db.exec(QStringLiteral("UPDATE people SET note = CASE WHEN id % 2 = 0 THEN 'even' END"
                                 " WHERE note LIKE 'typed%'"));
    }

    // Every action of the browser that would drop pending edits, typed in a
    // grid cell or in the row inspector, asks first: Escape keeps the edits
    // and what was shown, Discard or Save lets the action go on. Another row
    // or page asks only about the inspector's changes.
    void droppingEditsAsks_data()
    {
        // Each row names the action to try, whether the second answer is Save or Discard, and
        // whether the edit was typed in the inspector or in a grid cell. Next page, another row,
        // arrow and add row appear only with the inspector: grid edits survive those actions, as
        // pendingEditsSurvivePagingAndSave shows.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("save");
        // Typed in the row inspector rather than in a grid cell.
        QTest::addColumn<bool>("inspector");
        QTest::newRow("sort") << QStringLiteral("sort") << false << false;
        QTest::newRow("page size") << QStringLiteral("page size") << false << false;
        QTest::newRow("refresh") << QStringLiteral("refresh") << false << false;
        QTest::newRow("refresh, saved") << QStringLiteral("refresh") << true << false;
        QTest::newRow("apply filters") << QStringLiteral("apply") << false << false;
        QTest::newRow("clear filters") << QStringLiteral("clear") << false << false;
        QTest::newRow("inspector: sort") << QStringLiteral("sort") << false << true;
        QTest::newRow("inspector: page size, saved") << QStringLiteral("page size") << true << true;
        QTest::newRow("inspector: refresh") << QStringLiteral("refresh") << false << true;
        QTest::newRow("inspector: refresh, saved") << QStringLiteral("refresh") << true << true;
        QTest::newRow("inspector: apply filters") << QStringLiteral("apply") << false << true;
        QTest::newRow("inspector: clear filters, saved") << QStringLiteral("clear") << true << true;
        QTest::newRow("inspector: next page") << QStringLiteral("next page") << false << true;
        QTest::newRow("inspector: next page, saved") << QStringLiteral("next page") << true << true;
        QTest::newRow("inspector: click another row") << QStringLiteral("click row") << false << true;
        QTest::newRow("inspector: click another row, saved") << QStringLiteral("click row") << true << true;
        QTest::newRow("inspector: arrow to another row, saved") << QStringLiteral("arrow") << true << true;
        QTest::newRow("inspector: add row") << QStringLiteral("add row") << false << true;
    }

    void droppingEditsAsks()
    {
        QFETCH(QString, action);
        QFETCH(bool, save);
        QFETCH(bool, inspector);
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        TableBottomBar *bar = view->bottomBar();
        // The filter actions need the panel open, so it is opened before anything is typed.
        if (action == QLatin1String("apply") || action == QLatin1String("clear"))
            QTest::mouseClick(bar->filtersButton(), Qt::LeftButton);
        // Next page needs more than one page, so its rows use a limit of 100. The others keep the
        // default 1000 and must find it unchanged after Escape.
        const int pageLimit = action == QLatin1String("next page") ? 100 : 1000;
        if (pageLimit != 1000) {
            choosePageSize(*view, QStringLiteral("100"));
            QTRY_VERIFY(!view->state()->isLoading());
        }
        QLineEdit *field = nullptr;
        if (inspector) {
            // Clicking the key cell of row 0 opens the inspector. The text is typed into its note
            // field without selecting, so it is appended to the loaded note.
            clickCell(*view, 0, 0);
            QTRY_VERIFY(view->inspector()->isVisible());
            field = view->inspector()->fields().at(2)->lineEdit();
            QVERIFY(field);
            QTest::keyClicks(field, QStringLiteral("unsaved"));
            QVERIFY(view->inspector()->saveButton()->isEnabled());
        } else {
            // The grid path commits "unsaved" into row 0's note as a pending edit.
            editCell(*view, 0, 2, QStringLiteral("unsaved"));
        }
        // The row's note as loaded: an odd id has none, an even one "even".
        const QString key = view->grid()->model()->index(0, 0).data().toString();
        // The default order decides which id is row 0. The note that id had when loaded follows
        // from its parity, as initTestCase set it, with "-" standing for NULL as coalesce returns
        // it below.
        const QString loadedNote = key.toInt() % 2 == 0 ? QStringLiteral("even") : QStringLiteral("-");
        // Only the inspector appends to the loaded text. For an even id its typed value is
        // "evenunsaved", otherwise "unsaved". A grid edit replaced the text.
        const QString typed = inspector && loadedNote != QLatin1String("-") ? loadedNote + QStringLiteral("unsaved")
                                                                             : QStringLiteral("unsaved");
        QHeaderView *header = view->grid()->horizontalHeader();
        // Runs the row's action the way a user would. The same action is run twice: first answered
        // with Escape, then with Save or Discard.
        const auto act = [&] {
            if (action == QLatin1String("sort"))
                QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                  QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
            else if (action == QLatin1String("page size"))
                choosePageSize(*view, QStringLiteral("100"));
            else if (action == QLatin1String("refresh"))
                QTest::mouseClick(bar->refreshButton(), Qt::LeftButton);
            else if (action == QLatin1String("apply"))
                QTest::mouseClick(view->filterPanel()->applyButton(), Qt::LeftButton);
            else if (action == QLatin1String("clear"))
                QTest::mouseClick(view->filterPanel()->clearButton(), Qt::LeftButton);
            else if (action == QLatin1String("next page"))
                QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
            else if (action == QLatin1String("add row"))
                QTest::mouseClick(bar->addRowButton(), Qt::LeftButton);
            else if (action == QLatin1String("click row"))
                clickCell(*view, 1, 2);
            else {
                // The arrow case puts the focus on the grid first, so Down moves the current row
                // from 0 to 1.
                view->grid()->setFocus();
                QTest::keyClick(view->grid(), Qt::Key_Down);
            }
        };

        act();
        QTRY_VERIFY(view->unsavedEditsQuestion() && view->unsavedEditsQuestion()->isVisible());
        UnsavedEditsQuestion *question = view->unsavedEditsQuestion();
        // The question offers Save as its default button and names one row with unsaved changes.
        QCOMPARE(question->defaultButton(), question->saveButton());
        QVERIFY(question->informativeText().startsWith(QStringLiteral("1 row with unsaved changes")));
        // Escape closes the question without a choice. Nothing may have started loading, and the
        // edits and the view's settings must be as before.
        QTest::keyClick(question, Qt::Key_Escape);
        QTRY_VERIFY(!view->unsavedEditsQuestion());
        QVERIFY(!view->state()->isLoading());
        if (inspector) {
            // In the inspector case the selection stays on row 0 with no editor open, and the
            // typed text stays both in the field and in editedValues. These edits are not the
            // state's pending edits, and the add-row sheet did not open.
            QCoreApplication::processEvents();
            QCOMPARE(view->state()->selectedRowId(), std::optional<int>(0));
            QCOMPARE(view->grid()->selectionModel()->selectedRows().value(0).row(), 0);
            QVERIFY(!openEditor(*view));
            QCOMPARE(view->inspector()->editedValues().value(2), CellValue(typed));
            QCOMPARE(field->text(), typed);
            QVERIFY(view->inspector()->isVisible());
            QVERIFY(!view->state()->hasPendingEdits());
            QVERIFY(!view->addRowSheet());
        } else {
            QCOMPARE(view->state()->pendingValue(0, 2), QStringLiteral("unsaved"));
            QVERIFY(view->pendingEditsBar()->isVisible());
        }
        // No sort, page 0, the page size shown and used, and the panel open only if it was opened
        // for a filter action. Escape undid every part of the action.
        QVERIFY(view->state()->sortOrder().isEmpty());
        QCOMPARE(header->sortIndicatorSection(), -1);
        QCOMPARE(view->state()->currentPage(), 0);
        QCOMPARE(bar->pageSizeBox()->currentText(), QLocale().toString(pageLimit));
        QCOMPARE(view->state()->pageLimit(), pageLimit);
        QCOMPARE(view->filterPanel()->isVisible(), action == QLatin1String("apply") || action == QLatin1String("clear"));

        // The second attempt answers with Save or Discard. The action goes on once any save and
        // the reload are over.
        act();
        QTRY_VERIFY(view->unsavedEditsQuestion() && view->unsavedEditsQuestion()->isVisible());
        question = view->unsavedEditsQuestion();
        QTest::mouseClick(save ? question->saveButton() : question->discardButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isLoading() && !view->state()->isSavingEdits() && !view->inspector()->isSaving());
        QTRY_VERIFY(!view->state()->hasPendingEdits() && !view->inspector()->hasChanges());
        QVERIFY(!view->pendingEditsBar()->isVisible());
        // The row's note in the database is the typed text after Save, and the loaded note after
        // Discard.
        QCOMPARE(m_db.query(QStringLiteral("SELECT coalesce(note, '-') FROM people WHERE id = ") + key),
                 QStringList({save ? typed : loadedNote}));
        // Each action's own effect is checked after the answer: the name sort, the page limit of
        // 100, the closed panel, page 1 or the add-row sheet.
        if (action == QLatin1String("sort"))
            QCOMPARE(view->state()->sortOrder().value(0).columnIndex, 1);
        if (action == QLatin1String("page size"))
            QCOMPARE(view->state()->pageLimit(), 100);
        if (action == QLatin1String("clear"))
            QVERIFY(!view->filterPanel()->isVisible());
        if (action == QLatin1String("next page"))
            QTRY_COMPARE(view->state()->currentPage(), 1);
        if (action == QLatin1String("add row")) {
            QTRY_VERIFY(view->addRowSheet() && view->addRowSheet()->isVisible());
            view->addRowSheet()->close();
        }
        // For another row, the selection, the inspector's values and the absence of an editor all
        // follow row 1, with nothing left to save.
        if (action == QLatin1String("click row") || action == QLatin1String("arrow")) {
            // The row asked for is selected, and shown whole in the inspector.
            QTRY_COMPARE(view->state()->selectedRowId(), std::optional<int>(1));
            QCOMPARE(view->grid()->selectionModel()->selectedRows().value(0).row(), 1);
            QCOMPARE(view->inspector()->originalValues().value(0),
                     CellValue(view->grid()->model()->index(1, 0).data().toString()));
            QVERIFY(!view->inspector()->hasChanges());
            QVERIFY(!openEditor(*view));
        }
        // Puts the row's note back to what it was loaded with, so later rows of this test see the
        // same data.
        m_db.exec(QStringLiteral("UPDATE people SET note = ") + (loadedNote == QLatin1String("-") ? QStringLiteral("NULL") : QStringLiteral("'even'"))
                  + QStringLiteral(" WHERE id = ") + key);
    }

    // A failed filtered load says the filters failed only when they did; any
    // other failure shows as it is, and Clear stays within reach.
    void failuresBlameTheFiltersOnlyForTheirOwn_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("breakIt");
        QTest::addColumn<QString>("mendIt");
        QTest::addColumn<bool>("blamed");
        // The role's name is repeated in the test body. The two must agree for the revoke and
        // grant rows to act on the role the reader connects as.
        const QString role = QStringLiteral("tarnel_guarded_reader");
        // Only "abc" fails because of the filter itself. The other rows use n > 1, which succeeds
        // first, and then break the table, the permission or the session before a refresh.
        QTest::newRow("value the type refuses") << QStringLiteral("abc") << QString() << QString() << true;
        QTest::newRow("table dropped") << QStringLiteral("1") << QStringLiteral("ALTER TABLE guarded RENAME TO guarded_gone")
                                       << QStringLiteral("ALTER TABLE guarded_gone RENAME TO guarded") << false;
        QTest::newRow("permission revoked") << QStringLiteral("1") << QStringLiteral("REVOKE SELECT ON guarded FROM ") + role
                                            << QStringLiteral("GRANT SELECT ON guarded TO ") + role << false;
        // "terminate" is handled in the test body, not run as SQL, and needs no mend.
        QTest::newRow("session terminated") << QStringLiteral("1") << QStringLiteral("terminate") << QString() << false;
    }

    void failuresBlameTheFiltersOnlyForTheirOwn()
    {
        QFETCH(QString, value);
        QFETCH(QString, breakIt);
        QFETCH(QString, mendIt);
        QFETCH(bool, blamed);
        // A role that can lose its permission (the fixture's superuser cannot).
        const QString role = QStringLiteral("tarnel_guarded_reader");
        // Creates the role only if it does not exist, since every data row runs this, and then
        // grants it read access to guarded.
        m_db.exec(QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') THEN"
                                 " CREATE ROLE %1 LOGIN PASSWORD 'reader-pw'; END IF; END $$;"
                                 "GRANT SELECT ON guarded TO %1;").arg(role));
        ConnectionConfig config = TestServer::config(m_db.database);
        config.username = role;
        auto reader = std::make_shared<PostgreSQLAdapter>(config);
        TaskWait::wait(reader->connect(QStringLiteral("reader-pw")));
        // The reader session is disconnected when the test function returns, whatever the outcome.
        auto closeReader = qScopeGuard([reader] { TaskWait::wait(reader->disconnect()); });

        // The view reads through the reader's connection, so revoking that role's access or ending
        // its session breaks the view's next load.
        auto view = openView(QStringLiteral("guarded"), BrowserContext::fixed(reader, std::nullopt, m_db.database));
        QVERIFY(view);
        FilterPanelView *panel = view->filterPanel();
        QTest::mouseClick(view->bottomBar()->filtersButton(), Qt::LeftButton);
        setFilter(panel->rows().first(), QStringLiteral("n"), QStringLiteral(">"), value);
        QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isLoading());
        if (!blamed) {
            // n > 1 keeps rows 2 and 3. The break is made only after that first load succeeded, so
            // the later failure is not the filter's fault.
            QCOMPARE(view->state()->rowData().size(), 2);
            // Ends the reader's backend on the server, looked up by the helper, from the fixture's
            // own session.
            if (breakIt == QLatin1String("terminate"))
                m_db.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backendPid(reader)));
            else
                m_db.exec(breakIt);
            QTest::mouseClick(view->bottomBar()->refreshButton(), Qt::LeftButton);
            QTRY_VERIFY(!view->state()->isLoading());
        }
        // The mend runs before the checks so the clear below can load again, and so a failed check
        // does not leave the table renamed or the role without its grant.
        if (!mendIt.isEmpty())
            m_db.exec(mendIt);
        QCOMPARE(view->content()->currentWidget(), view->errorPage());
        const QString text = view->errorLabel()->text();
        QVERIFY(!text.isEmpty());
        // Only the failure caused by the filter may start with "The filters could not be
        // applied."; the others must show their own message.
        QVERIFY2(text.startsWith(QStringLiteral("The filters could not be applied.")) == blamed, qPrintable(text));
        QVERIFY(panel->isVisible());
        QVERIFY(panel->clearButton()->isVisible());
        // In every case the panel and Clear stay on screen, and Clear reloads all three rows.
        QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->content()->currentWidget(), view->grid());
        QCOMPARE(view->state()->rowData().size(), 3);
    }

    // Rows the app itself adds or deletes move the count shown, though the
    // planner's estimate has not seen them yet.
    void countFollowsAddedAndDeletedRows()
    {
        auto view = openView(QStringLiteral("counted"));
        QVERIFY(view);
        // counted was analyzed at 5 rows and autovacuum is off for it, so the server's estimate
        // stays 5 whatever is added or deleted.
        QCOMPARE(view->statusLabel()->text(), QStringLiteral("1\u20135 of ~5 rows"));
        for (const QString &name : {QStringLiteral("added 1"), QStringLiteral("added 2")}) {
            QTest::mouseClick(view->bottomBar()->addRowButton(), Qt::LeftButton);
            QTRY_VERIFY(view->addRowSheet() && view->addRowSheet()->isVisible());
            // Field 1 of the sheet is name. The id is left to its serial default.
            QTest::keyClicks(view->addRowSheet()->fieldRows().at(1)->findChild<QLineEdit *>(), name);
            QTest::mouseClick(view->addRowSheet()->insertButton(), Qt::LeftButton);
            QTRY_VERIFY(!view->addRowSheet());
            QTRY_VERIFY(!view->state()->isLoading());
        }
        // Two inserts move the shown count to ~7 although the estimate still says 5.
        QCOMPARE(view->statusLabel()->text(), QStringLiteral("1\u20137 of ~7 rows"));

        clickCell(*view, 0, 0);
        QTRY_VERIFY(view->inspector()->isVisible());
        QTest::mouseClick(view->inspector()->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(view->inspector()->deleteConfirmation() && view->inspector()->deleteConfirmation()->isVisible());
        QMessageBox *confirmation = view->inspector()->deleteConfirmation();
        // The Delete button is found by its text among the confirmation's buttons.
        QPushButton *remove = nullptr;
        for (QAbstractButton *button : confirmation->buttons()) {
            if (button->text() == QLatin1String("Delete"))
                remove = qobject_cast<QPushButton *>(button);
        }
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton);
        QTRY_VERIFY(!view->inspector()->isDeleting());
        QTRY_VERIFY(!view->state()->isLoading());
        // The delete moves the count down to ~6, and the table really holds 6 rows.
        QCOMPARE(view->statusLabel()->text(), QStringLiteral("1\u20136 of ~6 rows"));
        QCOMPARE(m_db.query(QStringLiteral("SELECT count(*) FROM counted")), QStringList({"6"}));
    }

    // After a save in the inspector it shows the row it saved, wherever the
    // sort put it, or closes when the row left the page.
    void inspectorFollowsTheSavedRow_data()
    {
        QTest::addColumn<QString>("pageSize");
        QTest::addColumn<bool>("stays");
        // Page sizes are given as the box shows them. With 1,000 every row of people fits on one
        // page; with 100 only the first hundred names do.
        QTest::newRow("moved on the page") << QStringLiteral("1,000") << true;
        QTest::newRow("moved off the page") << QStringLiteral("100") << false;
    }

    void inspectorFollowsTheSavedRow()
    {
        QFETCH(QString, pageSize);
        QFETCH(bool, stays);
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        // 1,000 is the default, so only the 100 case changes the page size.
        if (pageSize != view->bottomBar()->pageSizeBox()->currentText()) {
            choosePageSize(*view, pageSize);
            QTRY_VERIFY(!view->state()->isLoading());
        }
        QHeaderView *header = view->grid()->horizontalHeader();
        // Sorting by name ascending puts the renamed row, "zzz moved", after every "person" name.
        // It stays on a 1,000-row page but leaves the first page of 100.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
        QTRY_VERIFY(!view->state()->isLoading());
        clickCell(*view, 0, 0);
        QTRY_VERIFY(view->inspector()->isVisible());
        // The id and the old name are read from the inspector so the row can be found and restored
        // at the end.
        const QString id = view->inspector()->originalValues().at(0).value_or(QString());
        const QString name = view->inspector()->originalValues().at(1).value_or(QString());
        QLineEdit *nameField = view->inspector()->fields().at(1)->lineEdit();
        nameField->selectAll();
        QTest::keyClicks(nameField, QStringLiteral("zzz moved"));
        QTest::mouseClick(view->inspector()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->inspector()->isSaving());
        QVERIFY(!view->state()->isLoading());
        QCOMPARE(m_db.query(QStringLiteral("SELECT name FROM people WHERE id = ") + id), QStringList({"zzz moved"}));
        // If the row is still on the page, the inspector stays on it with the saved name and the
        // grid selects it at its new place. Otherwise the selection is cleared and the inspector
        // closes.
        QCOMPARE(view->inspector()->isVisible(), stays);
        if (stays) {
            QCOMPARE(view->inspector()->originalValues().at(0), id);
            QCOMPARE(view->inspector()->fields().at(1)->lineEdit()->text(), QStringLiteral("zzz moved"));
            const QModelIndexList selected = view->grid()->selectionModel()->selectedRows();
            QCOMPARE(selected.size(), 1);
            QCOMPARE(view->grid()->model()->index(selected.first().row(), 0).data().toString(), id);
        } else {
            QCOMPARE(view->state()->selectedRowId(), std::nullopt);
            QVERIFY(!view->grid()->selectionModel()->hasSelection());
        }
        m_db.exec(QStringLiteral("UPDATE people SET name = '%1' WHERE id = %2").arg(name, id));
    }

    // A cell edited in the grid shows its pending text in the inspector,
    // marked as pending, and nothing there offers to save it a second time.
    void inspectorShowsPendingGridEdits()
    {
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        // The note of row 2 gets a pending grid edit, and the row is then opened in the inspector.
        editCell(*view, 2, 2, QStringLiteral("pending note"));
        clickCell(*view, 2, 0);
        QTRY_VERIFY(view->inspector()->isVisible());
        FieldRow *note = view->inspector()->fields().at(2);
        QCOMPARE(note->lineEdit()->text(), QStringLiteral("pending note"));
        // Only the note field shows the pending badge. Save in the inspector stays disabled
        // because the pending value is saved from the bar, not from the inspector.
        QVERIFY(note->pendingBadge()->isVisible());
        QVERIFY(!view->inspector()->fields().at(1)->pendingBadge()->isVisible());
        QVERIFY(!view->inspector()->saveButton()->isEnabled());

        // Discard hides the badge and the field falls back to the loaded value, with NULL shown as
        // an empty text.
        QTest::mouseClick(view->pendingEditsBar()->discardButton(), Qt::LeftButton);
        QVERIFY(!note->pendingBadge()->isVisible());
        QCOMPARE(note->lineEdit()->text(), view->state()->rowData().at(2).at(2).value_or(QString()));
    }

    // Saving the grid's edits of the inspector's row keeps what was typed in
    // the inspector and not saved yet.
    void gridSaveKeepsInspectorText()
    {
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        // The name of row 2 is edited in the grid, and the row's note is then typed into in the
        // inspector without being saved.
        editCell(*view, 2, 1, QStringLiteral("grid name"));
        clickCell(*view, 2, 0);
        QTRY_VERIFY(view->inspector()->isVisible());
        const QString id = view->inspector()->originalValues().at(0).value_or(QString());
        QLineEdit *note = view->inspector()->fields().at(2)->lineEdit();
        note->selectAll();
        QTest::keyClicks(note, QStringLiteral("typed here"));

        // The bar's save writes only the grid edit. The note stays as it was in the database.
        QTest::mouseClick(view->pendingEditsBar()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isSavingEdits());
        QVERIFY(!view->state()->hasPendingEdits());
        QCOMPARE(m_db.query(QStringLiteral("SELECT name || '|' || coalesce(note, '-') FROM people WHERE id = ") + id),
                 QStringList({"grid name|-"}));
        // The inspector now shows the saved name as no longer pending, keeps the typed note and
        // still has a change to save. Its own save then writes the note.
        QCOMPARE(view->inspector()->fields().at(1)->lineEdit()->text(), QStringLiteral("grid name"));
        QVERIFY(!view->inspector()->fields().at(1)->isPending());
        QCOMPARE(note->text(), QStringLiteral("typed here"));
        QVERIFY(view->inspector()->hasChanges());
        QTest::mouseClick(view->inspector()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->inspector()->isSaving());
        QCOMPARE(m_db.query(QStringLiteral("SELECT name || '|' || note FROM people WHERE id = ") + id),
                 QStringList({"grid name|typed here"}));
        // Sets the name back to its seeded form and the note to NULL for this id.
        m_db.exec(QStringLiteral("UPDATE people SET name = 'person ' || id, note = NULL WHERE id = ") + id);
    }

    // A delete that returns after another row was selected drops the
    // deleted row's edits alone, and the selection and the inspector's text
    // stay with the row the user went to.
    void deleteLeavesTheRowSelectedMeanwhileAlone()
    {
        resetHeldRows();
        auto view = openView(QStringLiteral("held"));
        QVERIFY(view);
        // With held in key order, row 1 is id 2. Its v column gets a pending grid edit before
        // anything else happens.
        editCell(*view, 1, 1, QStringLiteral("pending v"));
        clickCell(*view, 0, 0);
        QTRY_COMPARE(view->inspector()->originalValues().value(0), CellValue(QStringLiteral("1")));
        {
            // Another session locks id 1 for update while the lock object lives. The inspector's
            // delete of id 1 therefore waits on the server until the block ends.
            HeldRowLock lock(m_db.database, QStringLiteral("SELECT 1 FROM held WHERE id = 1 FOR UPDATE"));
            deleteInInspector(*view);
            // One waiter on the lock shows that the delete has reached the server and is blocked.
            QTRY_COMPARE_WITH_TIMEOUT(m_db.query(HeldRowLock::waitersQuery()), QStringList({"1"}), 20000);
            QVERIFY(view->inspector()->isDeleting());
            // While the delete waits, the user selects id 2 and types into its w field.
            clickCell(*view, 1, 0);
            QTRY_COMPARE(view->inspector()->originalValues().value(0), CellValue(QStringLiteral("2")));
            typeInto(view->inspector()->fields().at(2)->lineEdit(), QStringLiteral("typed meanwhile"));
        }
        // Leaving the block releases the lock, so the delete finishes and the page reloads with
        // ids 2 and 3.
        QTRY_VERIFY_WITH_TIMEOUT(!view->inspector()->isDeleting() && !view->state()->isLoading(), 20000);
        QCOMPARE(m_db.query(QStringLiteral("SELECT id FROM held ORDER BY id")), QStringList({"2", "3"}));

        // Only id 2's grid edit is left. Id 2 is now at row 0, and both the selection and the
        // inspector stay with it, showing the pending v and the typed w.
        QCOMPARE(view->state()->pendingEditsText(), QStringLiteral("1 row with unsaved changes"));
        QVERIFY(view->pendingEditsBar()->isVisible());
        QCOMPARE(view->state()->selectedRowId(), std::optional<int>(0));
        QCOMPARE(view->grid()->selectionModel()->selectedRows().value(0).row(), 0);
        QCOMPARE(view->inspector()->originalValues().value(0), CellValue(QStringLiteral("2")));
        FieldRow *v = view->inspector()->fields().at(1);
        QCOMPARE(v->lineEdit()->text(), QStringLiteral("pending v"));
        QVERIFY(v->isPending());
        QCOMPARE(view->inspector()->fields().at(2)->lineEdit()->text(), QStringLiteral("typed meanwhile"));

        // One inspector save writes both the pending grid value and the typed text, and leaves
        // nothing pending in the grid or the inspector.
        QTest::mouseClick(view->inspector()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view->inspector()->isSaving() && !view->state()->isLoading(), 20000);
        QCOMPARE(m_db.query(QStringLiteral("SELECT v || '|' || w FROM held WHERE id = 2")),
                 QStringList({"pending v|typed meanwhile"}));
        QVERIFY(!view->state()->hasPendingEdits());
        QVERIFY(!view->inspector()->hasChanges());
    }

    // "Save" in the unsaved-edits question does not let the action drop
    // what was typed in the inspector while the saves ran: it asks again.
    void saveAnswerKeepsTextTypedWhileSaving()
    {
        resetHeldRows();
        auto view = openView(QStringLiteral("held"));
        QVERIFY(view);
        clickCell(*view, 0, 0);
        QTRY_VERIFY(view->inspector()->isVisible());
        // Row 0 is id 1. Its v field holds the typed "first".
        typeInto(view->inspector()->fields().at(1)->lineEdit(), QStringLiteral("first"));
        {
            // With id 1 locked, the sort asks about the unsaved text and Save starts a write that
            // blocks on the lock. w is typed while that write waits.
            HeldRowLock lock(m_db.database, QStringLiteral("SELECT 1 FROM held WHERE id = 1 FOR UPDATE"));
            clickHeader(*view, 1);
            QTRY_VERIFY(view->unsavedEditsQuestion() && view->unsavedEditsQuestion()->isVisible());
            QTest::mouseClick(view->unsavedEditsQuestion()->saveButton(), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(m_db.query(HeldRowLock::waitersQuery()), QStringList({"1"}), 20000);
            QVERIFY(view->inspector()->isSaving());
            typeInto(view->inspector()->fields().at(2)->lineEdit(), QStringLiteral("meanwhile"));
        }
        // After the lock is released the first save completes, but the text typed meanwhile is
        // still unsaved, so the question appears again. The database has "first" with the seeded
        // w1, and no sort has been applied yet.
        QTRY_VERIFY_WITH_TIMEOUT(view->unsavedEditsQuestion() && view->unsavedEditsQuestion()->isVisible(), 20000);
        UnsavedEditsQuestion *question = view->unsavedEditsQuestion();
        QVERIFY(question->informativeText().startsWith(QStringLiteral("1 row with unsaved changes")));
        QCOMPARE(m_db.query(QStringLiteral("SELECT v || '|' || w FROM held WHERE id = 1")), QStringList({"first|w1"}));
        QVERIFY(view->state()->sortOrder().isEmpty());
        QCOMPARE(view->inspector()->fields().at(1)->lineEdit()->text(), QStringLiteral("first"));
        QCOMPARE(view->inspector()->fields().at(2)->lineEdit()->text(), QStringLiteral("meanwhile"));

        // The second Save writes "meanwhile" and then lets the sort by column 1 go ahead.
        QTest::mouseClick(question->saveButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view->state()->sortOrder().isEmpty() && !view->state()->isLoading(), 20000);
        QCOMPARE(view->state()->sortOrder().value(0).columnIndex, 1);
        QCOMPARE(m_db.query(QStringLiteral("SELECT v || '|' || w FROM held WHERE id = 1")),
                 QStringList({"first|meanwhile"}));
    }

    // The inspector's save of a cell pending in the grid writes the text
    // typed last, and the grid's older edit of it is done with.
    void inspectorSaveTakesOverTheGridEdit()
    {
        resetHeldRows();
        auto view = openView(QStringLiteral("held"));
        QVERIFY(view);
        // Row 1 (id 2) has a pending grid value in v. The inspector shows it with the badge and
        // replaces it with its own text.
        editCell(*view, 1, 1, QStringLiteral("from grid"));
        clickCell(*view, 1, 0);
        QTRY_VERIFY(view->inspector()->isVisible());
        FieldRow *v = view->inspector()->fields().at(1);
        QCOMPARE(v->lineEdit()->text(), QStringLiteral("from grid"));
        QVERIFY(v->pendingBadge()->isVisible());
        typeInto(v->lineEdit(), QStringLiteral("from inspector"));
        QTest::mouseClick(view->inspector()->saveButton(), Qt::LeftButton);
        // The inspector's save writes its text. The grid's edit of the same cell is dropped, and
        // no edit is left in the bar or the inspector.
        QTRY_VERIFY_WITH_TIMEOUT(!view->inspector()->isSaving() && !view->state()->isLoading(), 20000);
        QCOMPARE(m_db.query(QStringLiteral("SELECT v FROM held WHERE id = 2")), QStringList({"from inspector"}));
        QCOMPARE(v->lineEdit()->text(), QStringLiteral("from inspector"));
        QVERIFY(!v->isPending());
        QVERIFY(!view->state()->hasPendingEdits());
        QVERIFY(!view->pendingEditsBar()->isVisible());
        QVERIFY(!view->inspector()->hasChanges());
    }

    // A value the server writes in its own form ("07" for an integer reads
    // back as "7"): after the save the field shows what the server holds,
    // with nothing left to save.
    void savedFieldTakesTheServersForm()
    {
        resetHeldRows();
        auto view = openView(QStringLiteral("held"));
        QVERIFY(view);
        clickCell(*view, 0, 0);
        QTRY_VERIFY(view->inspector()->isVisible());
        // Field 3 is the integer column n, which resetHeldRows leaves NULL, so the field starts
        // empty.
        QLineEdit *n = view->inspector()->fields().at(3)->lineEdit();
        typeInto(n, QStringLiteral("07"));
        QTest::mouseClick(view->inspector()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view->inspector()->isSaving() && !view->state()->isLoading(), 20000);
        // The server stores 07 as 7. The field takes the stored form, so it has no change left and
        // Save is disabled.
        QCOMPARE(m_db.query(QStringLiteral("SELECT n FROM held WHERE id = 1")), QStringList({"7"}));
        QCOMPARE(n->text(), QStringLiteral("7"));
        QVERIFY(!view->inspector()->hasChanges());
        QVERIFY(!view->inspector()->saveButton()->isEnabled());
    }

    void addRowThroughTheSheet()
    {
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        QTest::mouseClick(view->bottomBar()->addRowButton(), Qt::LeftButton);
        AddRowSheet *sheet = view->addRowSheet();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        // A new sheet starts with no value for id, an empty text for the required name, and no
        // value for note.
        QCOMPARE(sheet->values(), (RowValues{std::nullopt, QString(), std::nullopt}));
        // Ready for typing into the first field.
        QTRY_COMPARE(QApplication::focusWidget(), sheet->fieldRows().at(0)->findChild<QLineEdit *>());

        // Insert with the name empty is refused: the error bar shows a message and the sheet stays
        // open.
        QTest::mouseClick(sheet->insertButton(), Qt::LeftButton); // name is required
        QTRY_VERIFY(sheet->errorBar()->isVisible());
        QVERIFY(!sheet->errorLabel()->text().isEmpty());
        QVERIFY(sheet->isVisible());

        auto *name = sheet->fieldRows().at(1)->findChild<QLineEdit *>();
        QCOMPARE(name->placeholderText(), QStringLiteral("Required"));
        QTest::keyClicks(name, QStringLiteral("newcomer"));
        // Return in the name field does not insert, so the error bar stays until Insert is
        // clicked.
        QTest::keyClick(name, Qt::Key_Return); // Return does not insert
        QVERIFY(sheet->errorBar()->isVisible());
        // A valid Insert hides the error at once, closes the sheet and adds exactly one row named
        // "newcomer".
        QTest::mouseClick(sheet->insertButton(), Qt::LeftButton);
        QVERIFY(!sheet->errorBar()->isVisible());
        QTRY_VERIFY(!view->addRowSheet());
        QCOMPARE(m_db.query(QStringLiteral("SELECT count(*) FROM people WHERE name = 'newcomer'")), QStringList({"1"}));
        QTRY_VERIFY(!view->state()->isLoading());
    }

    // Where the keyboard is shows on screen: the grid's selection is drawn
    // in the desktop's highlight only while the grid holds the focus, and
    // the grid taking the focus marks the cell it put the cursor on, so
    // that Down visibly moves from the first row to the second.
    void gridShowsWhereTheKeyboardIs()
    {
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        QTableView *grid = view->grid();
        // Grabs the pixels of one cell from the grid's viewport, so images of the same cell can be
        // compared.
        const auto cell = [grid](int row, int column) {
            return grid->viewport()->grab(grid->visualRect(grid->model()->index(row, column))).toImage();
        };
        // Takes the focus out of the grid and records row 0's first cell. Tab then brings the
        // focus back, which must make the cell look different.
        for (int i = 0; i < 30 && QApplication::focusWidget() == grid; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(QApplication::focusWidget() != grid);
        const QImage unfocused = cell(0, 0);
        for (int i = 0; i < 30 && QApplication::focusWidget() != grid; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid);
        // Coming back into the grid puts the current cell at (0, 0) without selecting any row.
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 0));
        QVERIFY(nothingSelected(*view));
        QVERIFY(cell(0, 0) != unfocused);

        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(view->state()->selectedRowId(), 1);
        // Samples two pixels into row 1's cell while the grid has focus and again after Tab moved
        // the focus away. The two samples must differ by more than 40 in summed channel distance.
        const QColor focusedSelection = cell(1, 1).pixelColor(2, 2);
        QTest::keyClick(grid, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != grid);
        QCOMPARE(view->state()->selectedRowId(), 1);
        const QColor unfocusedSelection = cell(1, 1).pixelColor(2, 2);
        // The distance is the sum of the absolute red, green and blue differences, from 0 to 765.
        const auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        QVERIFY(distance(unfocusedSelection, focusedSelection) > 40);
        // Without focus the selected row must still differ by more than 20 from an unselected row,
        // row 3.
        QVERIFY(distance(unfocusedSelection, cell(3, 1).pixelColor(2, 2)) > 20); // still shown selected
    }

    // A cell shows one line: a value holding a character that breaks lines
    // is drawn as the same value with a space there.
    void cellShowsOneLine_data()
    {
        // Row 0 holds the words with a plain space. Each data row picks a value that has a
        // line-breaking character instead, given in sorted order.
        QTest::addColumn<int>("row");
        QTest::newRow("line separator") << 1;
        QTest::newRow("paragraph separator") << 2;
        QTest::newRow("next line") << 3;
        QTest::newRow("vertical tab") << 4;
        QTest::newRow("form feed") << 5;
    }

    void cellShowsOneLine()
    {
        QFETCH(int, row);
        auto view = openView(QStringLiteral("separated"));
        QVERIFY(view);
        // Sorting by key puts each value at the row its id gives minus one.
        view->state()->sortByColumn(0);
        QTRY_VERIFY(!view->state()->isLoading());
        QTableView *grid = view->grid();
        const auto cell = [grid](int row) {
            return grid->viewport()->grab(grid->visualRect(grid->model()->index(row, 1))).toImage();
        };
        QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("first second"));
        // Pixel-equal images of the two cells mean the breaking character is drawn exactly as the
        // space in row 0.
        QCOMPARE(cell(row), cell(0));
    }

    // Another table opens at its first column, wherever the previous one
    // was scrolled to.
    void anotherTableOpensAtItsStart()
    {
        auto view = openView(QStringLiteral("wide"));
        QVERIFY(view);
        // At 500×400 the wide table's columns run past the grid. End from the first cell scrolls
        // it to the right.
        view->resize(500, 400);
        QTableView *grid = view->grid();
        clickCell(*view, 0, 0);
        QTest::keyClick(grid, Qt::Key_End);
        QTRY_VERIFY(grid->horizontalScrollBar()->value() > 0);
        // long_values' long body also overflows, so a horizontal range exists. The new table must
        // open scrolled to 0 with its first column at the left edge.
        view->setTable(m_db.table(QStringLiteral("long_values")));
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->content()->currentWidget(), grid);
        QCoreApplication::processEvents();
        QVERIFY(grid->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(grid->horizontalScrollBar()->value(), 0);
        QCOMPARE(grid->visualRect(grid->model()->index(0, 0)).left(), 0);
    }

    // A saved value wider than the column widens it at once, as a reload
    // would.
    void columnsFitTheSavedValues()
    {
        auto view = openView(QStringLiteral("drinks"));
        QVERIFY(view);
        view->state()->sortByColumn(0);
        QTRY_VERIFY(!view->state()->isLoading());
        QHeaderView *header = view->grid()->horizontalHeader();
        const int before = header->sectionSize(1);
        // After the save, column 1 is wider than before and equals the state's ideal width,
        // without a reload.
        editCell(*view, 0, 1, QStringLiteral("Coffee Close to the Edge of the Cup"));
        QTest::mouseClick(view->pendingEditsBar()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->state()->isSavingEdits());
        QVERIFY(!view->state()->saveEditError());
        QVERIFY(header->sectionSize(1) > before);
        QCOMPARE(header->sectionSize(1), view->state()->columnIdealWidths().value(1));
        // Puts drinks back as seeded.
        m_db.exec(QStringLiteral("UPDATE drinks SET name = 'Coffee' WHERE id = 1"));
    }

    // Tab goes through the inspector's fields before the buttons below
    // them, as they are on screen.
    void inspectorTabOrderFollowsTheScreen()
    {
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        clickCell(*view, 2, 0);
        QTRY_VERIFY(view->inspector()->isVisible());
        RowInspectorView *inspector = view->inspector();
        QWidget *firstField = nullptr;
        bool fieldsFirst = false;
        // Tab is pressed up to 40 times until the delete button has focus. The first focused
        // widget inside a field row is remembered, so fieldsFirst is true only if a field came
        // before the delete button.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            for (FieldRow *field : inspector->fields()) {
                if (!firstField && field->isAncestorOf(focused))
                    firstField = focused;
            }
            if (focused == inspector->deleteButton()) {
                fieldsFirst = firstField != nullptr;
                break;
            }
        }
        QVERIFY(fieldsFirst);
        // Shift+Tab from the delete button must land in the last field, so no other widget sits
        // between them.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(inspector->fields().last()->isAncestorOf(QApplication::focusWidget()));
    }

    // The filters' fields come before the panel's buttons in the Tab
    // order, as on screen, also for rows added later.
    void filterRowsTabInScreenOrder()
    {
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        QTest::mouseClick(view->bottomBar()->filtersButton(), Qt::LeftButton);
        FilterPanelView *panel = view->filterPanel();
        QTest::mouseClick(panel->addFilterButton(), Qt::LeftButton);
        QTRY_COMPARE(panel->rows().size(), 2);
        // Adding a row may rebuild the panel, so the test waits until the panel is visible and no
        // load runs.
        QTRY_VERIFY(!view->state()->isLoading() && panel->isVisible());
        FilterRowView *first = panel->rows().at(0);
        FilterRowView *second = panel->rows().at(1);
        QTRY_VERIFY(first->valueField()->isVisible() && second->valueField()->isVisible());
        first->valueField()->setFocus(Qt::MouseFocusReason);
        // From the first row's value field, Tab reaches its remove button and then a widget of the
        // second row. From the second row's value, two Tabs reach Add Filter.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // the first row's remove button
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(second->isAncestorOf(QApplication::focusWidget()));
        second->valueField()->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), panel->addFilterButton());
    }

    // A page size chosen and Next pressed from the keyboard, in a window
    // where a list (the sidebar) comes before the browser: the bar under the
    // grid goes away while the rows load, and the keyboard is on the control
    // pressed when they are shown, not in the list.
    void keyboardStaysOnTheBarThroughLoads()
    {
        // The window owns the layout, the list and the browser once the layout adopts them.
        // Everything is deleted with the window at the end of the test.
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *sidebar = new QListWidget;
        sidebar->addItem(QStringLiteral("connection"));
        layout->addWidget(sidebar);
        auto *view = new TableDataView(m_db.context(), m_db.table(QStringLiteral("people")));
        layout->addWidget(view, 1);
        window.resize(1200, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TableDataState *state = view->state();
        QTRY_VERIFY_WITH_TIMEOUT(!state->isLoading(), 20000);

        QComboBox *pageSize = view->bottomBar()->pageSizeBox();
        pageSize->setFocus(Qt::TabFocusReason);
        // Home picks the first page size, 100, as a keyboard choice. The focus must still be on
        // the box once the load has ended and the bar is visible again.
        QTest::keyClick(pageSize, Qt::Key_Home);
        QCOMPARE(state->pageLimit(), 100);
        QTRY_VERIFY_WITH_TIMEOUT(!state->isLoading() && view->bottomBar()->isVisible(), 20000);
        QCOMPARE(QApplication::focusWidget(), pageSize);

        QPushButton *next = view->bottomBar()->nextButton();
        next->setFocus(Qt::TabFocusReason);
        // Space presses Next. Focus is back on Next once page 1 has loaded, not passed on to the
        // list before the browser.
        QTest::keyClick(next, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!state->isLoading() && state->currentPage() == 1, 20000);
        QTRY_COMPARE(QApplication::focusWidget(), next);
    }

    void tableChangeShowsNothingOfTheOldTable()
    {
        auto view = openView(QStringLiteral("people"));
        QVERIFY(view);
        // Sorts people by column 1 before switching tables.
        view->state()->setSortOrder({{1, ColumnSortComparator::Order::forward}});
        QTRY_VERIFY(!view->state()->isLoading());
        // Right after setTable, before the new load ends, the grid already has empty_one's single
        // column and no sort is left from people.
        view->setTable(m_db.table(QStringLiteral("empty_one")));
        QCOMPARE(view->grid()->model()->columnCount(), 1);
        QVERIFY(view->state()->sortOrder().isEmpty());
        QTRY_VERIFY(!view->state()->isLoading());
        QCOMPARE(view->content()->currentWidget(), view->emptyPage());
        QCOMPARE(view->titleLabel()->text(), QStringLiteral("empty_one"));
    }
};

// Builds a main that starts a QApplication, runs every private slot of the class, and returns the
// number of failed tests.
QTEST_MAIN(TestTableDataView)
#include "tst_tabledataview.moc"
