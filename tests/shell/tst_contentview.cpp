/*
 * Checks the main window as its users meet it. A Window helper builds a ShellFixture with two
 * databases of one table each and one saved connection with a password, then shows a ContentView
 * on the fixture's state. Tests connect through the fixture, click and type with QTest, and read
 * back selection, focus, geometry and grabbed pixels. Animations are found as QVariantAnimation
 * children, paused and stepped by hand so that frames between start and end can be grabbed.
 * Colours are compared through distance.
 */
#include "ShellFixture.h"
#include "diagram/ERZoomControls.h"
#include "shell/ConnectionListView.h"
#include "shell/ContentView.h"
#include "shell/DatabasePickerSheet.h"
#include "shell/NewConnectionSheet.h"
#include "shell/PickerOverlay.h"
#include "shell/TableListView.h"
#include "ui/ActionButton.h"
#include "ui/SymbolView.h"
#include "shell/ErrorBanner.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVariantAnimation>

// The main view as a keyboard and pointer user meets it: what the sidebar
// shows as selected, where the keyboard goes while the picker is open, and
// what the error banner leaves within reach.
class TestContentView : public QObject
{
    Q_OBJECT

private:
    struct Window
    {
        ShellFixture fixture;
        std::unique_ptr<ContentView> view;
        ConnectionConfig config;

        Window()
        {
            // The schemas are in place before any connect, since the fixture's hook reads them as
            // each adapter is made.
            fixture.schemas.insert("postgres", ShellFixture::schema("postgres", {"orders"}));
            fixture.schemas.insert("shop", ShellFixture::schema("shop", {"items"}));
            config = fixture.addConnection("Local", "pw");
        }

        // Returns whether the window became active; the keyboard tests need it to hold focus. The
        // fixed size gives the geometry checks a known layout.
        bool open()
        {
            view = std::make_unique<ContentView>(fixture.state.get());
            view->resize(1000, 640);
            view->show();
            view->activateWindow();
            return QTest::qWaitForWindowActive(view.get());
        }

        ConnectionListView *sidebar() const { return view->sidebar(); }

        void clickItem(QTreeWidgetItem *item)
        {
            QTreeWidget *list = sidebar()->list();
            // Item views take mouse input on their viewport, so the click goes there, at the
            // centre of the item's rectangle; processEvents lets queued reactions run before the
            // caller checks.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
            QCoreApplication::processEvents();
        }

        QTreeWidgetItem *browseEntry() const
        {
            QTreeWidgetItem *row = sidebar()->itemForConnection(config.id);
            // Taken as the last child under the connection's row; null when the connection has no
            // row.
            return row ? row->child(row->childCount() - 1) : nullptr;
        }

        DatabasePickerSheet *picker() const
        {
            // Null while no picker overlay is shown.
            return view->pickerOverlay() ? view->pickerOverlay()->picker() : nullptr;
        }
    };

    // The ids of the connections the list shows highlighted.
    static QList<QUuid> highlighted(ConnectionListView *sidebar)
    {
        // Reads each selected row's id, stored as text in connectionIdRole of column 0.
        QList<QUuid> ids;
        for (QTreeWidgetItem *item : sidebar->list()->selectedItems())
            ids.append(QUuid(item->data(0, ConnectionListView::connectionIdRole).toString()));
        return ids;
    }

    static QRect globalRect(const QWidget *widget)
    {
        // Screen coordinates let widgets with different parents be tested for overlap.
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    }

private slots:
    // Clicking "Browse Databases…" or a database under the live connection and
    // leaving the picker with Escape keeps the connection highlighted, and
    // "−" offers exactly the highlighted connection.
    void sidebarHighlightIsTheSelection_data()
    {
        QTest::addColumn<bool>("browse");
        QTest::newRow("Browse Databases…, then Escape") << true;
        QTest::newRow("a database row") << false;
    }

    void sidebarHighlightIsTheSelection()
    {
        QFETCH(bool, browse);
        Window window;
        // The visit is recorded before the view is built; the else branch expects postgres as
        // child 0 of the connection's row.
        window.fixture.manager()->markVisited("postgres", window.config.id);
        QVERIFY(window.open());
        window.fixture.connectTo(window.config, "postgres");
        QCoreApplication::processEvents();
        QCOMPARE(highlighted(window.sidebar()), QList<QUuid>{window.config.id});

        if (browse) {
            window.clickItem(window.browseEntry());
            QVERIFY(window.picker());
            QTRY_VERIFY(window.picker()->isVisible());
            // Escape goes to whichever widget holds the focus, which the picker keeps while it is
            // open.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(!window.fixture.state->showDatabasePicker());
        } else {
            QTreeWidgetItem *database = window.sidebar()->itemForConnection(window.config.id)->child(0);
            window.clickItem(database);
            QTRY_COMPARE(window.fixture.state->selectedDatabase(), QStringLiteral("postgres"));
        }
        QCoreApplication::processEvents();

        QCOMPARE(highlighted(window.sidebar()), QList<QUuid>{window.config.id});
        QCOMPARE(window.sidebar()->selectedConnectionId(), window.config.id);
        // An enabled delete button shows the sidebar treats the highlighted connection as
        // selected.
        QVERIFY(window.sidebar()->deleteButton()->isEnabled());
    }

    // While the picker is open Tab and Shift+Tab go round its own controls,
    // never to "+" or anything else behind the dimmed layer; arrow keys and
    // Return choose a database; closing it gives the focus back.
    void pickerKeepsTheKeyboard()
    {
        Window window;
        QVERIFY(window.open());
        // Connecting without choosing a database brings up the picker, with the focus in its
        // filter field.
        QCoro::waitFor(window.fixture.state->connect(window.config, QString("pw"), true));
        QCoreApplication::processEvents();
        DatabasePickerSheet *picker = window.picker();
        QVERIFY(picker);
        QTRY_VERIFY(picker->isVisible());
        QCOMPARE(QApplication::focusWidget(), picker->filterField());

        QSet<QWidget *> visited;
        // Six Tab presses forward, then six with Shift going backwards; each must leave the focus
        // on a widget inside the picker.
        for (int i = 0; i < 12; ++i) {
            const Qt::KeyboardModifiers modifiers = i < 6 ? Qt::NoModifier : Qt::ShiftModifier;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            QWidget *focused = QApplication::focusWidget();
            QVERIFY2(focused && picker->isAncestorOf(focused), focused ? focused->metaObject()->className() : "none");
            visited.insert(focused);
        }
        QVERIFY(visited.contains(picker->cancelButton()));
        QVERIFY(visited.contains(picker->list()));

        // Into the list, down to the second database, Return.
        while (QApplication::focusWidget() != picker->list())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Two Down presses end on the second name, shop, of the two the fake adapters list.
        QTest::keyClick(picker->list(), Qt::Key_Down);
        QTest::keyClick(picker->list(), Qt::Key_Down);
        QCOMPARE(picker->list()->currentItem()->text(), QStringLiteral("shop"));
        QTest::keyClick(picker->list(), Qt::Key_Return);
        QVERIFY(!window.fixture.state->showDatabasePicker());
        QTRY_COMPARE(window.fixture.state->selectedDatabase(), QStringLiteral("shop"));
        // Return chose the database and did not reach the sidebar's plus button, which would open
        // a connection sheet.
        QVERIFY(!window.sidebar()->connectionSheet());

        // Opened from the sidebar, the picker hands the focus back to it.
        window.sidebar()->list()->setFocus(Qt::MouseFocusReason);
        window.fixture.state->setShowDatabasePicker(true);
        // Reopening moves the focus to the filter at once, without waiting.
        QCOMPARE(QApplication::focusWidget(), window.picker()->filterField());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!window.view->pickerOverlay());
        // Once the overlay is gone, the focus is back on the list that had it before.
        QCOMPARE(QApplication::focusWidget(), window.sidebar()->list());
    }

    // The sidebar and the table list draw their selection in the desktop's
    // highlight only while they hold the keyboard focus, in a greyer one
    // otherwise, still apart from the rows not selected.
    void selectionShowsTheFocus_data()
    {
        QTest::addColumn<bool>("sidebar");
        QTest::newRow("sidebar") << true;
        QTest::newRow("table list") << false;
    }

    void selectionShowsTheFocus()
    {
        QFETCH(bool, sidebar);
        Window window;
        window.fixture.addConnection("Other", "pw");
        // A second connection and a second table give each list an unselected row to compare
        // against.
        window.fixture.schemas.insert("postgres", ShellFixture::schema("postgres", {"orders", "items"}));
        QVERIFY(window.open());
        window.fixture.connectTo(window.config, "postgres");
        window.fixture.state->setDetailMode(AppState::DetailMode::tableList);
        window.view->detailArea()->rebuildNow();
        QTRY_VERIFY(window.view->detailArea()->tableList());
        QAbstractItemView *list = sidebar ? static_cast<QAbstractItemView *>(window.sidebar()->list())
                                          : window.view->detailArea()->tableList();
        QTRY_VERIFY(list->isVisible() && list->selectionModel()->hasSelection());
        const QModelIndex selected = list->selectionModel()->selectedIndexes().first();
        // Grabs one row as drawn and returns its most frequent colour, taken as the row's
        // background. Starting from key 0 does no harm, because counts.value returns its real
        // count or 0.
        const auto background = [list](const QModelIndex &index) {
            const QImage image = list->viewport()->grab(list->visualRect(index)).toImage();
            QHash<QRgb, int> counts;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    ++counts[image.pixel(x, y)];
            }
            QRgb most = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                if (it.value() > counts.value(most))
                    most = it.key();
            }
            return QColor::fromRgb(most);
        };
        list->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), list);
        const QColor focused = background(selected);
        // Tab moves the focus out of the list; the same selected index is then grabbed again.
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != list);
        const QColor unfocused = background(selected);
        // distance runs from 0 to 765. The focused and unfocused highlights must differ by more
        // than 40, and the unfocused highlight and an unselected row by more than 20.
        QVERIFY2(distance(unfocused, focused) > 40, qPrintable(focused.name() + " " + unfocused.name()));
        // Row 0, unless that is the selected one, then row 1.
        const QModelIndex other = list->model()->index(0, 0) == selected ? list->model()->index(1, 0)
                                                                          : list->model()->index(0, 0);
        QVERIFY(other.isValid());
        QVERIFY(distance(background(other), unfocused) > 20);
    }

    // The banner sits below the sidebar's "+"/"−" and the diagram's zoom
    // box, and "+" still answers a click while it is shown.
    void bannerLeavesControlsWithinReach()
    {
        Window window;
        QVERIFY(window.open());
        window.fixture.connectTo(window.config, "postgres");
        window.view->detailArea()->rebuildNow();
        auto *zoom = window.view->findChild<ERZoomControls *>();
        QVERIFY(zoom);
        QTRY_VERIFY(zoom->isVisible());

        // A long message with a line break tests the banner at more than one line.
        window.fixture.state->setConnectionError(
            QString("could not connect to server: Connection refused\nIs the server running on host "
                    "\"db.example\" and accepting TCP/IP connections on port 5432?"));
        ErrorBanner *banner = window.view->banner();
        QVERIFY(banner);
        // QRect::bottom is top plus height minus 1, so this leaves 16 pixels between the banner
        // and the view's lower edge; QTRY waits out the banner's motion.
        QTRY_COMPARE(banner->geometry().bottom(), window.view->height() - 16 - 1);
        QTRY_VERIFY(zoom->isVisible());
        const QRect bannerArea = globalRect(banner);
        // Each of the plus button, the minus button and the zoom box must stay visible and outside
        // the banner's area.
        for (QWidget *control : {static_cast<QWidget *>(window.sidebar()->addButton()),
                                 static_cast<QWidget *>(window.sidebar()->deleteButton()),
                                 static_cast<QWidget *>(zoom)}) {
            QVERIFY(control->isVisible());
            QVERIFY2(!globalRect(control).intersects(bannerArea), control->metaObject()->className());
        }
        // A click on plus still opens the connection sheet; rejecting it closes the sheet without
        // saving.
        QTest::mouseClick(window.sidebar()->addButton(), Qt::LeftButton);
        QVERIFY(window.sidebar()->connectionSheet());
        window.sidebar()->connectionSheet()->reject();

        // Once the banner has gone, the split view takes the whole height again.
        QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
        QTRY_VERIFY(!window.view->banner());
        // The splitter's bottom row is the view's last pixel row, so it fills the full height
        // again.
        QCOMPARE(window.view->splitter()->geometry().bottom(), window.view->height() - 1);
    }

    // Sum of the absolute red, green and blue differences: 0 for equal colours and at most 765.
    static int distance(const QColor &a, const QColor &b)
    {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    }

    // The banner fades in while it moves in: midway, its yellow symbol is
    // drawn paler than once it is in.
    void bannerFadesIn()
    {
        Window window;
        QVERIFY(window.open());
        window.fixture.state->setConnectionError(QString("could not connect to server"));
        ErrorBanner *banner = window.view->banner();
        QVERIFY(banner);
        // The view's direct QVariantAnimation child drives the banner's motion; pausing it lets
        // the test set its time by hand.
        auto *motion = window.view->findChild<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(motion);
        motion->pause();
        auto *symbol = banner->findChild<SymbolView *>();
        QVERIFY(symbol);
        const QPoint centre = symbol->rect().center();
        // Midway: far enough in that the symbol shows, not yet in.
        int time = 0;
        // Steps forward 5 ms at a time until the progress reaches 0.6 and the symbol's centre lies
        // above the view's bottom edge, or until the animation ends.
        while (time < motion->duration()
               && (motion->currentValue().toReal() < 0.6 || symbol->mapTo(window.view.get(), centre).y()
                                                                 >= window.view->height()))
            motion->setCurrentTime(time += 5);
        // Still short of 0.9, so the grabbed frame is midway.
        QVERIFY(motion->currentValue().toReal() < 0.9);
        const QImage midway = window.view->grab().toImage();
        const QPoint midwayAt = symbol->mapTo(window.view.get(), QPoint(0, 0));
        motion->setCurrentTime(motion->duration());
        QCOMPARE(motion->currentValue().toReal(), 1.0);
        const QImage in = window.view->grab().toImage();
        const QPoint inAt = symbol->mapTo(window.view.get(), QPoint(0, 0));
        // The symbol's yellowest point, once in, against the same point midway.
        QPoint yellowest;
        // Searches the final frame for the symbol pixel where red most exceeds blue, which is the
        // strongest yellow; more than 150 proves the symbol has a clearly yellow point.
        int best = -1;
        for (int y = 0; y < symbol->height(); ++y) {
            for (int x = 0; x < symbol->width(); ++x) {
                const QColor c = in.pixelColor(inAt + QPoint(x, y));
                if (c.red() - c.blue() > best) {
                    best = c.red() - c.blue();
                    yellowest = QPoint(x, y);
                }
            }
        }
        QVERIFY(best > 150);
        // The same symbol-relative point must lie inside the midway grab before it is read.
        QVERIFY(midwayAt.y() + yellowest.y() < midway.height());
        const QColor shownMidway = midway.pixelColor(midwayAt + yellowest);
        const QColor shownIn = in.pixelColor(inAt + yellowest);
        QVERIFY2(distance(shownMidway, shownIn) > 40, qPrintable(shownMidway.name() + " " + shownIn.name()));
    }

    // The picker's panel fades in while it grows, and leaves the same way:
    // it is still drawn, taking no clicks, after the picker was closed.
    void pickerPanelFadesInAndOut()
    {
        Window window;
        QVERIFY(window.open());
        window.fixture.connectTo(window.config, "postgres");
        window.fixture.state->setShowDatabasePicker(true);
        PickerOverlay *overlay = window.view->pickerOverlay();
        QVERIFY(overlay);
        // The overlay's own direct animation child drives its appearing; pausing it lets the test
        // pick frames.
        auto *appear = overlay->findChild<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(appear);
        appear->pause();
        QWidget *panel = window.picker()->parentWidget();
        // Finds the most frequent colour over the panel's interior, 20 pixels in from each edge,
        // sampling every second pixel in both directions.
        const auto panelColour = [&] {
            const QImage image = window.view->grab().toImage();
            const QRect area(panel->mapTo(window.view.get(), QPoint(0, 0)), panel->size());
            QHash<QRgb, int> counts;
            for (int y = area.top() + 20; y < area.bottom() - 20; y += 2) {
                for (int x = area.left() + 20; x < area.right() - 20; x += 2)
                    ++counts[image.pixel(x, y)];
            }
            QRgb most = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                if (it.value() > counts.value(most))
                    most = it.key();
            }
            return QColor::fromRgb(most);
        };
        // The panel's colour a third of the way through must differ from its colour at the end by
        // more than 40.
        appear->setCurrentTime(appear->duration() / 3);
        const QColor midway = panelColour();
        appear->setCurrentTime(appear->duration());
        const QColor in = panelColour();
        QVERIFY2(distance(midway, in) > 40, qPrintable(midway.name() + " " + in.name()));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!window.fixture.state->showDatabasePicker());
        // The view drops the overlay at once, yet a PickerOverlay child remains while it leaves:
        // still visible, passing mouse events through and not holding the focus.
        QVERIFY(!window.view->pickerOverlay());
        // The QPointer clears itself when the leaving overlay is deleted, which QTRY_VERIFY waits
        // for.
        QPointer<PickerOverlay> leaving = window.view->findChild<PickerOverlay *>();
        QVERIFY(leaving);
        QVERIFY(leaving->isVisible());
        QVERIFY(leaving->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!leaving->isAncestorOf(QApplication::focusWidget()));
        QTRY_VERIFY(!leaving);
    }
};

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(TestContentView)
#include "tst_contentview.moc"
