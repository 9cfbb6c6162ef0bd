#include "ShellFixture.h"
#include "diagram/ERZoomControls.h"
#include "shell/ConnectionListView.h"
#include "shell/ContentView.h"
#include "shell/DatabasePickerSheet.h"
#include "shell/NewConnectionSheet.h"
#include "shell/PickerOverlay.h"
#include "shell/TableListView.h"
#include "ui/ActionButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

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
            fixture.schemas.insert("postgres", ShellFixture::schema("postgres", {"orders"}));
            fixture.schemas.insert("shop", ShellFixture::schema("shop", {"items"}));
            config = fixture.addConnection("Local", "pw");
        }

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
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
            QCoreApplication::processEvents();
        }

        QTreeWidgetItem *browseEntry() const
        {
            QTreeWidgetItem *row = sidebar()->itemForConnection(config.id);
            return row ? row->child(row->childCount() - 1) : nullptr;
        }

        DatabasePickerSheet *picker() const
        {
            return view->pickerOverlay() ? view->pickerOverlay()->picker() : nullptr;
        }
    };

    // The ids of the connections the list shows highlighted.
    static QList<QUuid> highlighted(ConnectionListView *sidebar)
    {
        QList<QUuid> ids;
        for (QTreeWidgetItem *item : sidebar->list()->selectedItems())
            ids.append(QUuid(item->data(0, ConnectionListView::connectionIdRole).toString()));
        return ids;
    }

    static QRect globalRect(const QWidget *widget)
    {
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
        window.fixture.manager()->markVisited("postgres", window.config.id);
        QVERIFY(window.open());
        window.fixture.connectTo(window.config, "postgres");
        QCoreApplication::processEvents();
        QCOMPARE(highlighted(window.sidebar()), QList<QUuid>{window.config.id});

        if (browse) {
            window.clickItem(window.browseEntry());
            QVERIFY(window.picker());
            QTRY_VERIFY(window.picker()->isVisible());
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
        QVERIFY(window.sidebar()->deleteButton()->isEnabled());
    }

    // While the picker is open Tab and Shift+Tab go round its own controls,
    // never to "+" or anything else behind the dimmed layer; arrow keys and
    // Return choose a database; closing it gives the focus back.
    void pickerKeepsTheKeyboard()
    {
        Window window;
        QVERIFY(window.open());
        QCoro::waitFor(window.fixture.state->connect(window.config, QString("pw"), true));
        QCoreApplication::processEvents();
        DatabasePickerSheet *picker = window.picker();
        QVERIFY(picker);
        QTRY_VERIFY(picker->isVisible());
        QCOMPARE(QApplication::focusWidget(), picker->filterField());

        QSet<QWidget *> visited;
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
        QTest::keyClick(picker->list(), Qt::Key_Down);
        QTest::keyClick(picker->list(), Qt::Key_Down);
        QCOMPARE(picker->list()->currentItem()->text(), QStringLiteral("shop"));
        QTest::keyClick(picker->list(), Qt::Key_Return);
        QVERIFY(!window.fixture.state->showDatabasePicker());
        QTRY_COMPARE(window.fixture.state->selectedDatabase(), QStringLiteral("shop"));
        QVERIFY(!window.sidebar()->connectionSheet());

        // Opened from the sidebar, the picker hands the focus back to it.
        window.sidebar()->list()->setFocus(Qt::MouseFocusReason);
        window.fixture.state->setShowDatabasePicker(true);
        QCOMPARE(QApplication::focusWidget(), window.picker()->filterField());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!window.view->pickerOverlay());
        QCOMPARE(QApplication::focusWidget(), window.sidebar()->list());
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

        window.fixture.state->setConnectionError(
            QString("could not connect to server: Connection refused\nIs the server running on host "
                    "\"db.example\" and accepting TCP/IP connections on port 5432?"));
        ErrorBanner *banner = window.view->banner();
        QVERIFY(banner);
        QTRY_COMPARE(banner->geometry().bottom(), window.view->height() - 16 - 1);
        QTRY_VERIFY(zoom->isVisible());
        const QRect bannerArea = globalRect(banner);
        for (QWidget *control : {static_cast<QWidget *>(window.sidebar()->addButton()),
                                 static_cast<QWidget *>(window.sidebar()->deleteButton()),
                                 static_cast<QWidget *>(zoom)}) {
            QVERIFY(control->isVisible());
            QVERIFY2(!globalRect(control).intersects(bannerArea), control->metaObject()->className());
        }
        QTest::mouseClick(window.sidebar()->addButton(), Qt::LeftButton);
        QVERIFY(window.sidebar()->connectionSheet());
        window.sidebar()->connectionSheet()->reject();

        // Once the banner has gone, the split view takes the whole height again.
        QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
        QTRY_VERIFY(!window.view->banner());
        QCOMPARE(window.view->splitter()->geometry().bottom(), window.view->height() - 1);
    }
};

QTEST_MAIN(TestContentView)
#include "tst_contentview.moc"
