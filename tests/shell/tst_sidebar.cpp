/*
 * Qt Test suite that drives the connection sidebar (ConnectionListView) with mouse clicks, keys,
 * context menus, the password prompt and the edit sheet. It checks what reaches the shell state,
 * the connection manager, the fake secret store and the fake adapter factory. Each test builds its
 * own Sidebar helper, which owns a ShellFixture and the view. Most tests add connections and
 * visited databases to the fixture before calling open(). Results are read back from the factory's
 * records (created, configs, lastPassword) and from state getters. Each data-driven test pairs a
 * _data slot with the test slot of the same name.
 */
#include <QCoroTask>
#include "ShellFixture.h"
#include "shell/ConnectionListView.h"
#include "shell/ConnectionRow.h"
#include "shell/DatabaseRow.h"
#include "shell/NewConnectionSheet.h"
#include "shell/PasswordPrompt.h"
#include "ui/ConfirmationBox.h"
#include "database/DatabaseError.h"
#include "database/SecretStoreError.h"
#include "ui/ActionButton.h"
#include "ui/ElidedLabel.h"
#include "ui/Spinner.h"
#include "ui/ThemeColors.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QScreen>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>

// QTEST_MAIN runs every private slot as a test case; a slot ending in _data supplies rows that the
// same-named slot reads back with QFETCH.
class TestSidebar : public QObject
{
    Q_OBJECT

private:
    // Per-test harness: the fixture is declared before the view, so the view is destroyed first
    // and never outlives the state it was built on.
    struct Sidebar
    {
        ShellFixture fixture;
        // Null until open() runs; every helper below dereferences it, so each must be called after
        // open().
        std::unique_ptr<ConnectionListView> view;

        void open()
        {
            // The view is built on the fixture's shared state, so connects, selections and errors
            // made through the view show up in fixture.state.
            view = std::make_unique<ConnectionListView>(fixture.state.get());
            // The 260-pixel width is narrower than the long name used in longNamesAreElided, which
            // is what makes that label elide.
            view->resize(260, 500);
            view->show();
            // QVERIFY inside a helper only returns from open() itself, not from the calling test.
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
            settle();
        }

        // A single pass over events already posted; tests whose work continues across several
        // passes loop this call or poll with QTRY_*.
        void settle() { QCoreApplication::processEvents(); }

        // Rows are found by connection id through the view, so tests don't depend on the order of
        // rows in the list.
        QTreeWidgetItem *row(const ConnectionConfig &config) const { return view->itemForConnection(config.id); }

        // A click in the list's viewport at the middle of an item.
        void click(QTreeWidgetItem *item, Qt::MouseButton button = Qt::LeftButton)
        {
            // A null item fails the check here; QVERIFY then returns from click() only, and the
            // caller goes on.
            QVERIFY(item);
            QTreeWidget *list = view->list();
            // Scrolling first keeps the item's rectangle inside the viewport, so its centre is a
            // point that really hits the item.
            list->scrollToItem(item);
            const QPoint point = list->visualItemRect(item).center();
            // The click goes to the viewport, the widget that receives a QTreeWidget's mouse
            // input, at viewport coordinates.
            QTest::mouseClick(list->viewport(), button, {}, point);
            settle();
        }

        QTreeWidgetItem *child(const ConnectionConfig &config, const QString &database) const
        {
            QTreeWidgetItem *parent = row(config);
            // The loop condition also guards a null parent, so an unknown connection gives
            // nullptr. Example: with "shop" visited, child(config, "shop") matches the first child
            // by its databaseRole data.
            for (int i = 0; parent && i < parent->childCount(); ++i) {
                if (parent->child(i)->data(0, ConnectionListView::databaseRole).toString() == database)
                    return parent->child(i);
            }
            return nullptr;
        }

        QTreeWidgetItem *browseEntry(const ConnectionConfig &config) const
        {
            QTreeWidgetItem *parent = row(config);
            // Takes the last child, the "Browse Databases…" entry, which is listed after the
            // visited databases.
            return parent ? parent->child(parent->childCount() - 1) : nullptr;
        }

        ConnectionRow *rowWidget(const ConnectionConfig &config) const
        {
            // The visible row is the widget placed in column 0 of the item; qobject_cast yields
            // null if that widget is not a ConnectionRow.
            return qobject_cast<ConnectionRow *>(view->list()->itemWidget(row(config), 0));
        }

        QMenu *contextMenu(const ConnectionConfig &config)
        {
            // A right click, then the context menu event the desktop sends for it.
            click(row(config), Qt::RightButton);
            QWidget *viewport = view->list()->viewport();
            // The same item centre that click() used, mapped to global coordinates for the event's
            // global position.
            const QPoint point = view->list()->visualItemRect(row(config)).center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
            QApplication::sendEvent(viewport, &event);
            // The menu is read back as the application's active popup, so the caller gets null
            // when no menu opened.
            return qobject_cast<QMenu *>(QApplication::activePopupWidget());
        }
    };

    static QStringList actionTexts(QMenu *menu)
    {
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

    static void trigger(QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions()) {
            // Matching is exact, including the ellipsis in "Edit…"; the first action with that
            // text is triggered.
            if (action->text() == text) {
                action->trigger();
                // Closing the menu means it is no longer the active popup when a later
                // contextMenu() call looks for one.
                menu->close();
                return;
            }
        }
        // QFAIL here returns from trigger() only; the failure is still recorded for the test.
        QFAIL(qPrintable("no menu entry " + text));
    }

private slots:
    // A stored, non-empty password connects at once; a missing or empty one
    // asks first, and the prompt's "Connect" hands the typed text over.
    void connectRequest_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("prompts");
        QTest::newRow("stored password") << std::optional<QString>("secret") << false;
        // A lone space counts as a stored password: only an empty string or no value at all leads
        // to the prompt.
        QTest::newRow("blank password is usable") << std::optional<QString>(" ") << false;
        QTest::newRow("empty password") << std::optional<QString>("") << true;
        QTest::newRow("no password") << std::optional<QString>() << true;
    }

    void connectRequest()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, prompts);
        Sidebar sidebar;
        const ConnectionConfig config = sidebar.fixture.addConnection("Local", stored);
        sidebar.open();
        sidebar.click(sidebar.row(config));
        QCOMPARE(sidebar.view->selectedConnectionId(), config.id);
        // A prompt exists exactly in the rows where one is expected.
        QCOMPARE(bool(sidebar.view->passwordPrompt()), prompts);
        if (!prompts) {
            QCOMPARE(sidebar.fixture.factory.created.size(), 2); // server, then the first database
            QCOMPARE(sidebar.fixture.factory.created.first()->lastPassword, *stored);
            // Connecting without a chosen database opens "postgres", the second adapter counted
            // just above.
            QCOMPARE(sidebar.fixture.state->selectedDatabase(), QStringLiteral("postgres"));
            return;
        }
        PasswordPrompt *prompt = sidebar.view->passwordPrompt();
        QVERIFY(QTest::qWaitForWindowExposed(prompt));
        QCOMPARE(prompt->titleText(), QStringLiteral("Connect to Local"));
        // While the prompt is open no adapter has been made: the connect waits for the typed
        // password.
        QVERIFY(sidebar.fixture.factory.created.isEmpty());
        QTest::keyClicks(prompt->passwordField(), "typed");
        // The view mirrors the field's text as it is typed.
        QCOMPARE(sidebar.view->passwordInput(), QStringLiteral("typed"));
        QTest::mouseClick(prompt->connectButton(), Qt::LeftButton);
        sidebar.settle();
        // After Connect, both the pending action and the typed text are cleared, so a later prompt
        // reuses neither.
        QVERIFY(!sidebar.view->pendingAction());
        QCOMPARE(sidebar.view->passwordInput(), QString());
        QVERIFY(!sidebar.fixture.factory.created.isEmpty());
        QCOMPARE(sidebar.fixture.factory.created.first()->lastPassword, QStringLiteral("typed"));
        QCOMPARE(sidebar.fixture.state->activeConfig()->id, config.id);
    }

    // Without a password held, the keychain is asked before the user: a
    // password read at this need connects, even when an earlier read (a
    // locked keychain whose unlock was dismissed) found nothing. When the
    // keychain would not give it, the prompt says so: it does not look as if
    // no password were saved.
    void connectAsksTheKeychainFirst_data()
    {
        // A scenario name; the test compares it as a string, and any value other than "empty"
        // first stores "kept" in the secret store.
        QTest::addColumn<QString>("keychain");
        QTest::addColumn<bool>("prompts");
        QTest::addColumn<QString>("note");
        QTest::newRow("not read yet") << "holds it" << false << QString();
        QTest::newRow("unlocked since a dismissed read") << "dismissed, then holds it" << false << QString();
        QTest::newRow("still locked") << "locked" << true
                                      << QStringLiteral("The saved password could not be read: the keychain stayed "
                                                        "locked.");
        QTest::newRow("refused") << "refused" << true
                                 << QStringLiteral("The saved password could not be read: the keychain could not be "
                                                   "used.");
        QTest::newRow("nothing saved") << "empty" << true << QString();
    }

    void connectAsksTheKeychainFirst()
    {
        QFETCH(QString, keychain);
        QFETCH(bool, prompts);
        QFETCH(QString, note);
        Sidebar sidebar;
        const ConnectionConfig config = sidebar.fixture.addConnection("Local");
        // The same key layout is built in editSheetKeepsUnreadPassword: a fixed prefix plus the id
        // in upper case without braces.
        const QString key =
            QStringLiteral("tarnel_saved_connections_password_") + config.id.toString(QUuid::WithoutBraces).toUpper();
        if (keychain != "empty")
            QCoro::waitFor(sidebar.fixture.secrets->write(key, QStringLiteral("kept")));
        if (keychain == "dismissed, then holds it") {
            // Up to 100 reads find nothing, so this loadPasswords leaves the manager without a
            // password. The count is reset to 0 before the click, so the click's own read finds
            // "kept".
            sidebar.fixture.secrets->missNextReads(100);
            QCoro::waitFor(sidebar.fixture.manager()->loadPasswords());
            QVERIFY(!sidebar.fixture.manager()->password(config.id));
            sidebar.fixture.secrets->missNextReads(0);
        }
        if (keychain == "locked")
            sidebar.fixture.secrets->failNextReads(1, SecretStoreError::Reason::locked);
        if (keychain == "refused")
            sidebar.fixture.secrets->failNextReads(1, SecretStoreError::Reason::failed);
        sidebar.open();
        sidebar.click(sidebar.row(config));
        // The keychain read completes asynchronously, so this polls until either a prompt appears
        // or an adapter is created; the next check tells which.
        QTRY_VERIFY(bool(sidebar.view->passwordPrompt()) || !sidebar.fixture.factory.created.isEmpty());
        QCOMPARE(bool(sidebar.view->passwordPrompt()), prompts);
        if (prompts) {
            QVERIFY(sidebar.fixture.factory.created.isEmpty());
            PasswordPrompt *prompt = sidebar.view->passwordPrompt();
            QCOMPARE(prompt->noteText(), note);
            QVERIFY(QTest::qWaitForWindowExposed(prompt));
            // What the prompt shows: the note in plain text, or no word of
            // a password that could not be read.
            QStringList shown;
            // findChildren also returns hidden labels and rich-text ones; keeping the visible
            // plain-text labels gives what the user can read.
            for (const QLabel *label : prompt->findChildren<QLabel *>()) {
                if (label->isVisible() && label->textFormat() == Qt::PlainText)
                    shown.append(label->text());
            }
            if (note.isEmpty())
                QVERIFY2(!shown.join(u'\n').contains(QStringLiteral("could not be read")), qPrintable(shown.join(u'|')));
            else
                QVERIFY2(shown.contains(note), qPrintable(shown.join(u'|')));
            return;
        }
        QCOMPARE(sidebar.fixture.factory.created.first()->lastPassword, QStringLiteral("kept"));
        QCOMPARE(sidebar.fixture.state->activeConfig()->id, config.id);
    }

    void promptCancelStartsNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape key") << true;
    }

    void promptCancelStartsNothing()
    {
        QFETCH(bool, escape);
        Sidebar sidebar;
        const ConnectionConfig config = sidebar.fixture.addConnection("Local");
        sidebar.open();
        // Requesting a connect with no password opens the prompt directly, without a click on a
        // row.
        sidebar.view->requestConnect(config, std::nullopt);
        PasswordPrompt *prompt = sidebar.view->passwordPrompt();
        QVERIFY(prompt);
        QTest::keyClicks(prompt->passwordField(), "abc");
        if (escape)
            QTest::keyClick(prompt, Qt::Key_Escape);
        else
            QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
        sidebar.settle();
        // Cancel clears the pending action, the typed text and the prompt, and no adapter is
        // created.
        QVERIFY(!sidebar.view->pendingAction());
        QCOMPARE(sidebar.view->passwordInput(), QString());
        QVERIFY(!sidebar.view->passwordPrompt());
        QVERIFY(sidebar.fixture.factory.created.isEmpty());
        // The next prompt starts empty.
        sidebar.view->requestConnect(config, std::nullopt);
        // Empty even though "abc" was typed before the cancel.
        QCOMPARE(sidebar.view->passwordPrompt()->password(), QString());
    }

    // An empty typed password is passed on as it is.
    // The prompt's window title names the connection: the window is wide
    // enough that the desktop does not cut it in the middle.
    void promptFitsItsTitle()
    {
        PasswordPrompt prompt(QStringLiteral("Production analytics warehouse replica eu-west"));
        prompt.open();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        // The width ConfirmationBox computes for the title, capped at the screen's available
        // width. A title longer than the screen therefore only needs the full screen width.
        const int wanted = qMin(ConfirmationBox::widthForTitle(prompt.windowTitle()),
                                prompt.screen()->availableGeometry().width());
        QVERIFY2(prompt.width() >= wanted, qPrintable(QStringLiteral("%1 < %2").arg(prompt.width()).arg(wanted)));
    }

    // Nothing of the prompt's own is drawn along its bottom edge: the bar
    // some window managers draw there (a frame's resize handle) lies
    // outside the window.
    void promptDrawsNothingAlongItsBottomEdge()
    {
        PasswordPrompt prompt(QStringLiteral("Demo"));
        prompt.open();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        // grab() renders at the device pixel ratio, so image sizes are in device pixels.
        const QImage image = prompt.grab().toImage();
        const QRgb background = prompt.palette().color(QPalette::Window).rgb();
        const int margin = prompt.layout()->contentsMargins().bottom();
        // The bottom margin is in logical pixels and is scaled to image rows. Example: a margin of
        // 12 at ratio 2 checks the last 24 rows, each pixel against the window background colour.
        for (int y = image.height() - margin * int(image.devicePixelRatio()); y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixel(x, y), background);
        }
    }

    void promptWithEmptyField()
    {
        Sidebar sidebar;
        const ConnectionConfig config = sidebar.fixture.addConnection("Local");
        sidebar.open();
        // No password is held, so browsing records a browse pending action and opens the prompt
        // instead of connecting.
        sidebar.view->browseDatabases(config);
        QVERIFY(sidebar.view->pendingAction());
        QCOMPARE(sidebar.view->pendingAction()->kind, PendingAction::Kind::browse);
        // Connect is pressed with the field left untouched.
        QTest::mouseClick(sidebar.view->passwordPrompt()->connectButton(), Qt::LeftButton);
        sidebar.settle();
        // One adapter, for the server only: a browse opens no database.
        QCOMPARE(sidebar.fixture.factory.created.size(), 1);
        // The empty text is handed on as an empty string.
        QCOMPARE(sidebar.fixture.factory.created.first()->lastPassword, QString());
        QVERIFY(sidebar.fixture.state->showDatabasePicker()); // browse: no database opened
        QVERIFY(!sidebar.fixture.state->selectedDatabase());
    }

    // Rows: a plain row until a database was opened, then a disclosure row
    // listing the visited databases; the live one is open and marked.
    void rowsFollowConnectionState()
    {
        Sidebar sidebar;
        // The "%s" in this name is checked below to come through unchanged and as plain text.
        const ConnectionConfig live = sidebar.fixture.addConnection("Live 100%s", "pw");
        const ConnectionConfig other = sidebar.fixture.addConnection("Other", "pw");
        // A visited database gives "other" a disclosure row before the view opens; "live" has
        // none.
        sidebar.fixture.manager()->markVisited("shop", other.id);
        sidebar.open();
        QCOMPARE(sidebar.view->list()->headerItem()->text(0), QStringLiteral("Connections"));
        QCOMPARE(sidebar.row(live)->childCount(), 0);
        QCOMPARE(sidebar.row(other)->childCount(), 2); // "shop", "Browse Databases…"
        QVERIFY(!sidebar.row(other)->isExpanded());

        // Once a database is opened on "live", its plain row turns into an expanded disclosure
        // row.
        sidebar.fixture.connectTo(live, "postgres");
        sidebar.settle();
        ConnectionRow *liveRow = sidebar.rowWidget(live);
        QVERIFY(liveRow->isActive());
        QCOMPARE(liveRow->markColor(), ThemeColors::accent());
        QCOMPARE(liveRow->nameLabel()->text(), QStringLiteral("Live 100%s"));
        QCOMPARE(liveRow->nameLabel()->textFormat(), Qt::PlainText);
        // The address label joins the fixture's default user, host and port.
        QCOMPARE(liveRow->addressLabel()->text(), QStringLiteral("alice@db.example:5432"));
        QVERIFY(sidebar.row(live)->isExpanded());
        QVERIFY(!sidebar.rowWidget(other)->isActive());

        // "postgres" under the live connection is selected, "shop" under the
        // other is not, even though it exists there too.
        sidebar.fixture.manager()->markVisited("postgres", other.id);
        sidebar.settle();
        auto databaseRow = [&](const ConnectionConfig &config, const QString &name) {
            return qobject_cast<DatabaseRow *>(sidebar.view->list()->itemWidget(sidebar.child(config, name), 0));
        };
        QVERIFY(databaseRow(live, "postgres")->isSelected());
        QVERIFY(!databaseRow(other, "postgres")->isSelected());
        QCOMPARE(databaseRow(live, "postgres")->nameColor(), ThemeColors::accent());

        // The live group stays open whatever its disclosure control asks.
        sidebar.row(live)->setExpanded(false);
        sidebar.settle();
        QVERIFY(sidebar.row(live)->isExpanded());
        QVERIFY(sidebar.view->expanded().contains(live.id));
        // The other group opens and closes by hand.
        sidebar.row(other)->setExpanded(true);
        QVERIFY(sidebar.view->expanded().contains(other.id));
        QVERIFY(sidebar.row(other)->isExpanded());
    }

    void spinnerWhileConnecting()
    {
        Sidebar sidebar;
        const ConnectionConfig config = sidebar.fixture.addConnection("Slow", "pw");
        // prepare() sets up the adapter the factory will hand out next; hold keeps its connect
        // waiting until release, and fail makes that connect fail once released.
        auto adapter = sidebar.fixture.factory.prepare();
        adapter->hold(FakeAdapter::Op::connect);
        adapter->fail(FakeAdapter::Op::connect, DatabaseError::connectionFailed("refused"));
        sidebar.open();
        sidebar.click(sidebar.row(config));
        // While connect is held, the row shows the spinner and is connecting but not active.
        QVERIFY(sidebar.rowWidget(config)->isConnecting());
        QVERIFY(!sidebar.rowWidget(config)->isActive());
        QVERIFY(sidebar.rowWidget(config)->spinner()->isVisibleTo(sidebar.rowWidget(config)));
        // Released, the connect fails with the prepared "refused" error.
        adapter->release(FakeAdapter::Op::connect);
        sidebar.settle();
        QVERIFY(!sidebar.rowWidget(config)->isConnecting());
        // The attempt failed: the selection goes back to the live connection (none).
        QCOMPARE(sidebar.view->selectedConnectionId(), std::nullopt);
        QVERIFY(sidebar.fixture.state->connectionError());
    }

    // A tap on a disclosure row only selects it; "Connect" in its menu connects.
    void disclosureRowTapOnlySelects()
    {
        Sidebar sidebar;
        const ConnectionConfig config = sidebar.fixture.addConnection("Visited", "pw");
        sidebar.fixture.manager()->markVisited("shop", config.id);
        sidebar.open();
        sidebar.click(sidebar.row(config));
        QCOMPARE(sidebar.view->selectedConnectionId(), config.id);
        QVERIFY(sidebar.fixture.factory.created.isEmpty());

        // Clearing the selection first lets the next check show that the right click itself
        // selected nothing.
        sidebar.view->setSelectedConnectionId(std::nullopt);
        QMenu *menu = sidebar.contextMenu(config);
        QVERIFY(menu);
        QCOMPARE(sidebar.view->selectedConnectionId(), std::nullopt); // a right click does not select
        // "Connect" is offered because this connection is not live.
        QCOMPARE(actionTexts(menu), (QStringList{"Connect", "Edit…", "-", "Delete"}));
        trigger(menu, "Connect");
        sidebar.settle();
        QCOMPARE(sidebar.fixture.state->activeConfig()->id, config.id);

        menu = sidebar.contextMenu(config);
        // Once live, the same slot of the menu reads "Disconnect".
        QCOMPARE(actionTexts(menu), (QStringList{"Disconnect", "Edit…", "-", "Delete"}));
        trigger(menu, "Disconnect");
        sidebar.settle();
        QVERIFY(!sidebar.fixture.state->activeConfig());
    }

    void keysActLikeClicks_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Return") << Qt::Key_Return;
        QTest::newRow("Enter") << Qt::Key_Enter;
    }

    // On the current row, Return and Enter do what a click does: a
    // plain row connects; arrows reach a disclosure row's databases, and the
    // key opens the database.
    void keysActLikeClicks()
    {
        QFETCH(Qt::Key, key);
        Sidebar sidebar;
        const ConnectionConfig plain = sidebar.fixture.addConnection("Plain", "pw");
        const ConnectionConfig visited = sidebar.fixture.addConnection("Visited", "pw");
        sidebar.fixture.manager()->markVisited("shop", visited.id);
        sidebar.open();
        QTreeWidget *list = sidebar.view->list();
        // Focus goes to the list so the key events below reach it.
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentItem(sidebar.row(plain));
        QTest::keyClick(list, key);
        sidebar.settle();
        QCOMPARE(sidebar.view->selectedConnectionId(), plain.id);
        // Polled because the connect started by the key completes over several event passes.
        QTRY_VERIFY(sidebar.fixture.state->activeConfig());
        QCOMPARE(sidebar.fixture.state->activeConfig()->id, plain.id);

        // Down onto the disclosure row, Right opens it, Down onto "shop".
        list->setCurrentItem(sidebar.row(visited));
        // Right on a collapsed disclosure row expands it, and Down then moves to its first child.
        QTest::keyClick(list, Qt::Key_Right);
        sidebar.settle();
        QVERIFY(sidebar.row(visited)->isExpanded());
        QTest::keyClick(list, Qt::Key_Down);
        sidebar.settle();
        QCOMPARE(list->currentItem(), sidebar.child(visited, "shop"));
        QTest::keyClick(list, key);
        sidebar.settle();
        // The key on a database child connects the visited connection and opens that database, as
        // a tap would.
        QTRY_COMPARE(sidebar.fixture.state->selectedDatabase(), QStringLiteral("shop"));
        QCOMPARE(sidebar.fixture.state->activeConfig()->id, visited.id);
    }

    // Typing a name moves to its row, spaces included; the space connects
    // nothing.
    void typingFindsARowByItsName()
    {
        Sidebar sidebar;
        const ConnectionConfig alpha = sidebar.fixture.addConnection("Alpha", "pw");
        sidebar.fixture.addConnection("My Shop", "pw");
        const ConnectionConfig server = sidebar.fixture.addConnection("My Server", "pw");
        sidebar.open();
        const int interval = QApplication::keyboardInputInterval();
        // Sixty seconds between keys lets all the keystrokes of keyClicks build one search string
        // instead of starting a new search. The scope guard puts the application-wide value back
        // even when a check returns early.
        QApplication::setKeyboardInputInterval(60000);
        auto restore = qScopeGuard([interval] { QApplication::setKeyboardInputInterval(interval); });
        QTreeWidget *list = sidebar.view->list();
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentItem(sidebar.row(alpha));
        // "my s" first matches "My Shop", and "my se" moves on to "My Server".
        QTest::keyClicks(list, QStringLiteral("my se"));
        sidebar.settle();
        QCOMPARE(list->currentItem(), sidebar.row(server));
        // The space was part of the search: nothing connected, nothing is connecting and no prompt
        // opened.
        QVERIFY(!sidebar.fixture.state->activeConfig());
        QVERIFY(!sidebar.fixture.state->connectingConfigId());
        QVERIFY(!sidebar.view->passwordPrompt());
    }

    void menuKeyOpensTheRowMenu_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("menu key") << Qt::Key_Menu << Qt::KeyboardModifiers();
        QTest::newRow("Shift+F10") << Qt::Key_F10 << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }

    // The context menu key and Shift+F10 open the current row's menu at
    // that row, the menu a right click opens.
    void menuKeyOpensTheRowMenu()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        Sidebar sidebar;
        sidebar.fixture.addConnection("First", "pw");
        const ConnectionConfig second = sidebar.fixture.addConnection("Second", "pw");
        sidebar.open();
        QTreeWidget *list = sidebar.view->list();
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentItem(sidebar.row(second));
        // A key press alone, with no mouse position, opens the menu.
        QTest::keyClick(list, key, modifiers);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(actionTexts(menu), (QStringList{"Connect", "Edit…", "-", "Delete"}));
        const QRect row = list->visualItemRect(sidebar.row(second));
        // The menu's position, in global coordinates, must fall inside the current row's rectangle
        // mapped to global.
        QVERIFY(QRect(list->viewport()->mapToGlobal(row.topLeft()), row.size()).contains(menu->pos()));
        // "Delete" in this menu opens the confirmation and names the row.
        trigger(menu, "Delete");
        QVERIFY(sidebar.view->deleteConfirmation());
        QCOMPARE(sidebar.view->deleteConfirmation()->text(), QStringLiteral("Delete \"Second\"?"));
        // Rejecting closes the dialog without deleting.
        sidebar.view->deleteConfirmation()->reject();
    }

    // A name or an address wider than the sidebar ends in an ellipsis and
    // reads whole in its tooltip; a short one shows as it is.
    void longNamesAreElided()
    {
        Sidebar sidebar;
        const QString name = QStringLiteral("Production analytics warehouse behind the Frankfurt bastion host");
        const ConnectionConfig longOne = sidebar.fixture.addConnection(name, "pw");
        const ConnectionConfig shortOne = sidebar.fixture.addConnection("Local", "pw");
        sidebar.open();
        ElidedLabel *label = sidebar.rowWidget(longOne)->nameLabel();
        QCOMPARE(label->text(), name);
        // The label is narrower than the full name would need.
        QVERIFY(label->width() < label->fontMetrics().horizontalAdvance(name));
        // The label's right edge stays inside the viewport, not cut off by the list.
        QVERIFY(label->geometry().right() < sidebar.view->list()->viewport()->width());
        // text() keeps the full name while shownText() is the elided form drawn on screen.
        QVERIFY2(label->shownText().endsWith(QStringLiteral("…")), qPrintable(label->shownText()));
        // The elided text fits within the label's contents rectangle.
        QVERIFY(label->fontMetrics().horizontalAdvance(label->shownText()) <= label->contentsRect().width());
        // A ToolTip help event sent straight to the label, as hovering would send it.
        QHelpEvent help(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
        QApplication::sendEvent(label, &help);
        QTRY_COMPARE(QToolTip::text(), name);
        // Hiding the tooltip keeps it out of later tests.
        QToolTip::hideText();

        ElidedLabel *shortLabel = sidebar.rowWidget(shortOne)->nameLabel();
        QCOMPARE(shortLabel->shownText(), QStringLiteral("Local"));
    }

    // Database rows: the live connection switches; another connection
    // connects first and then opens the tapped database.
    void databaseTaps()
    {
        Sidebar sidebar;
        const ConnectionConfig a = sidebar.fixture.addConnection("A", "pw");
        const ConnectionConfig b = sidebar.fixture.addConnection("B", "pw");
        sidebar.fixture.manager()->markVisited("shop", b.id);
        sidebar.open();
        sidebar.fixture.connectTo(a, "postgres");
        sidebar.settle();
        sidebar.click(sidebar.child(a, "postgres")); // reopens the selected database
        // Tapping the open database again reconnects to it: the last config the factory received
        // names "postgres".
        QCOMPARE(sidebar.fixture.factory.configs.last().database, QStringLiteral("postgres"));
        const int before = sidebar.fixture.factory.created.size();
        sidebar.click(sidebar.child(b, "shop"));
        QCOMPARE(sidebar.fixture.state->activeConfig()->id, b.id);
        QCOMPARE(sidebar.fixture.state->selectedDatabase(), QStringLiteral("shop"));
        // Connect opened "postgres" (first listed), then the tap opened "shop".
        QCOMPARE(sidebar.fixture.factory.created.size(), before + 3);
    }

    // A connect-and-select request whose connect fails opens nothing: the
    // connection that is still live keeps its database.
    void failedConnectSelectsNothing()
    {
        Sidebar sidebar;
        const ConnectionConfig a = sidebar.fixture.addConnection("A", "pw");
        // The failure comes from the prepared adapter below, not from this password.
        const ConnectionConfig b = sidebar.fixture.addConnection("B", "wrong");
        sidebar.fixture.manager()->markVisited("shop", b.id);
        sidebar.open();
        sidebar.fixture.connectTo(a, "postgres");
        sidebar.settle();
        // Kept to show later that the same adapter object is still the active one.
        const auto liveAdapter = sidebar.fixture.state->activeAdapter();
        auto failing = sidebar.fixture.factory.prepare();
        // The next adapter the factory creates fails its connect with an authentication error.
        failing->fail(FakeAdapter::Op::connect, DatabaseError::authenticationFailed());
        sidebar.click(sidebar.child(b, "shop"));
        QCOMPARE(sidebar.fixture.state->activeConfig()->id, a.id);
        QCOMPARE(sidebar.fixture.state->selectedDatabase(), QStringLiteral("postgres"));
        QCOMPARE(sidebar.fixture.state->activeAdapter(), liveAdapter);
        QVERIFY(sidebar.fixture.state->connectionError());
        // The selection returns to the connection that is still live.
        QCOMPARE(sidebar.view->selectedConnectionId(), a.id);
    }

    // "Browse Databases…": the live connection only shows the picker; another
    // connection connects with the picker. A connect that fails leaves no
    // picker behind (with another server's databases or a list that never
    // comes); the error stands alone.
    void browseDatabases()
    {
        Sidebar sidebar;
        const ConnectionConfig a = sidebar.fixture.addConnection("A", "pw");
        const ConnectionConfig b = sidebar.fixture.addConnection("B", "pw");
        sidebar.fixture.manager()->markVisited("shop", b.id);
        sidebar.open();
        sidebar.fixture.connectTo(a, "postgres");
        sidebar.settle();
        // Counted so the next check shows that browsing the live connection creates no adapter.
        const int before = sidebar.fixture.factory.created.size();
        sidebar.click(sidebar.browseEntry(a));
        QVERIFY(sidebar.fixture.state->showDatabasePicker());
        QCOMPARE(sidebar.fixture.factory.created.size(), before);
        // Resetting the picker lets the next checks see only what the browse on "B" does.
        sidebar.fixture.state->setShowDatabasePicker(false);

        auto failing = sidebar.fixture.factory.prepare();
        failing->fail(FakeAdapter::Op::connect, DatabaseError::connectionFailed("no route"));
        sidebar.click(sidebar.browseEntry(b));
        QVERIFY(!sidebar.fixture.state->showDatabasePicker());
        QVERIFY(sidebar.fixture.state->connectionError());
        QCOMPARE(sidebar.fixture.state->activeConfig()->id, a.id);

        auto listingFails = sidebar.fixture.factory.prepare();
        // This time connect succeeds but listing databases fails; the picker still stays closed
        // and the error is set.
        listingFails->fail(FakeAdapter::Op::listDatabases, DatabaseError::queryFailed("permission denied"));
        sidebar.click(sidebar.browseEntry(b));
        QVERIFY(!sidebar.fixture.state->showDatabasePicker());
        QVERIFY(sidebar.fixture.state->connectionError());

        // With nothing live, browsing "B" becomes a plain connect-and-list that succeeds.
        QCoro::waitFor(sidebar.fixture.state->disconnect());
        sidebar.settle();
        sidebar.click(sidebar.browseEntry(b));
        QVERIFY(sidebar.fixture.state->showDatabasePicker());
        QVERIFY(!sidebar.fixture.state->connectionError());
        QCOMPARE(sidebar.fixture.state->activeConfig()->id, b.id);
        // The picker offers the databases the fixture's fake server lists.
        QCOMPARE(sidebar.fixture.state->availableDatabases(), sidebar.fixture.databases);
    }

    void deleteConfirmation_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Delete") << true;
        QTest::newRow("Cancel") << false;
    }

    // "Delete" in a row's menu selects that row, and the dialog names it.
    void deleteConfirmation()
    {
        QFETCH(bool, confirm);
        Sidebar sidebar;
        const ConnectionConfig a = sidebar.fixture.addConnection("Alpha", "pw");
        const ConnectionConfig b = sidebar.fixture.addConnection("Beta", "pw");
        sidebar.open();
        // With nothing selected the delete button is disabled; any selection enables it.
        QVERIFY(!sidebar.view->deleteButton()->isEnabled());
        sidebar.view->setSelectedConnectionId(a.id);
        QVERIFY(sidebar.view->deleteButton()->isEnabled());
        // Alpha is selected, but "Delete" from Beta's menu moves the selection to Beta.
        trigger(sidebar.contextMenu(b), "Delete");
        QCOMPARE(sidebar.view->selectedConnectionId(), b.id);
        QMessageBox *box = sidebar.view->deleteConfirmation();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Delete \"Beta\"?"));
        QCOMPARE(box->informativeText(),
                 QStringLiteral("This will remove the saved connection. The database itself will not be affected."));
        QPushButton *button = nullptr;
        for (QAbstractButton *candidate : box->buttons()) {
            // Buttons are found by their text, so the check follows the dialog's wording, not its
            // button roles.
            if (candidate->text() == (confirm ? "Delete" : "Cancel"))
                button = qobject_cast<QPushButton *>(candidate);
        }
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        sidebar.settle();
        // A confirmed delete leaves one connection and clears the selection; a cancel keeps both
        // and Beta selected.
        QCOMPARE(sidebar.fixture.manager()->connections().size(), confirm ? 1 : 2);
        QCOMPARE(bool(sidebar.view->selectedConnectionId()), !confirm);
        QCOMPARE(sidebar.view->deleteButton()->isEnabled(), !confirm);
    }

    // Deleting never disconnects; a selection of an id that no longer exists
    // deletes nothing and names nothing.
    void deletingLiveConnection()
    {
        Sidebar sidebar;
        const ConnectionConfig a = sidebar.fixture.addConnection("Alpha", "pw");
        sidebar.open();
        sidebar.fixture.connectTo(a, "postgres");
        sidebar.settle();
        sidebar.view->setSelectedConnectionId(a.id);
        // Called directly, without the dialog: the row goes and the live connection stays.
        sidebar.view->deleteSelectedConnection();
        sidebar.settle();
        QVERIFY(sidebar.fixture.state->activeAdapter());
        QCOMPARE(sidebar.fixture.state->activeConfig()->id, a.id);
        QCOMPARE(sidebar.view->list()->topLevelItemCount(), 0);

        // The id no longer exists, yet selecting it still enables the delete button.
        sidebar.view->setSelectedConnectionId(a.id);
        QVERIFY(sidebar.view->deleteButton()->isEnabled());
        QTest::mouseClick(sidebar.view->deleteButton(), Qt::LeftButton);
        // The dialog finds no connection for the id, so the quoted name is empty.
        QCOMPARE(sidebar.view->deleteConfirmation()->text(), QStringLiteral("Delete \"\"?"));
        sidebar.view->deleteSelectedConnection();
        // Calling delete again with no matching connection leaves the selection as it was.
        QCOMPARE(sidebar.view->selectedConnectionId(), a.id);
        sidebar.view->deleteConfirmation()->reject();
    }

    // The plus button's sheet stores the record and its password (empty too).
    void newAndEditSheets()
    {
        Sidebar sidebar;
        sidebar.open();
        QTest::mouseClick(sidebar.view->addButton(), Qt::LeftButton);
        NewConnectionSheet *sheet = sidebar.view->connectionSheet();
        QVERIFY(sheet);
        QTest::keyClicks(sheet->nameField(), "Fresh");
        QTest::keyClicks(sheet->usernameField(), "carol");
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        sidebar.settle();
        QCOMPARE(sidebar.fixture.manager()->connections().size(), 1);
        const ConnectionConfig saved = sidebar.fixture.manager()->connections().first();
        QCOMPARE(saved.name, QStringLiteral("Fresh"));
        // The saved password is an empty string, not missing.
        QCOMPARE(sidebar.fixture.manager()->password(saved.id), QString());
        // Saving selects nothing and connects nothing.
        QVERIFY(!sidebar.view->selectedConnectionId());
        QVERIFY(sidebar.fixture.factory.created.isEmpty());

        // Its first connect request asks for a password.
        sidebar.click(sidebar.row(saved));
        // The stored password is empty, so the first connect prompts, as connectRequest's
        // empty-password row does.
        QVERIFY(sidebar.view->passwordPrompt());
        sidebar.view->passwordPrompt()->reject();
        sidebar.settle();

        // Edit, then Cancel: nothing is written.
        trigger(sidebar.contextMenu(saved), "Edit…");
        sheet = sidebar.view->connectionSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("Fresh"));
        sheet->nameField()->setText("Renamed");
        QTest::keyClicks(sheet->passwordField(), "pw");
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        sidebar.settle();
        // Cancel discards both the rename and the typed password.
        QCOMPARE(sidebar.fixture.manager()->connections().first().name, QStringLiteral("Fresh"));
        QCOMPARE(sidebar.fixture.manager()->password(saved.id), QString());

        // Edit, then Save: replaced in place, password stored.
        trigger(sidebar.contextMenu(saved), "Edit…");
        sheet = sidebar.view->connectionSheet();
        sheet->nameField()->setText("Renamed");
        QTest::keyClicks(sheet->passwordField(), "pw");
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        sidebar.settle();
        // Still one connection: the edited record replaced the old one in place.
        QCOMPARE(sidebar.fixture.manager()->connections().size(), 1);
        QCOMPARE(sidebar.fixture.manager()->connections().first().name, QStringLiteral("Renamed"));
        QCOMPARE(sidebar.fixture.manager()->password(saved.id), QStringLiteral("pw"));
    }

    // A password the keychain could not read yet is not replaced by the edit
    // sheet's empty field ("leave blank to keep saved password").
    void editSheetKeepsUnreadPassword()
    {
        Sidebar sidebar;
        const ConnectionConfig saved = sidebar.fixture.addConnection("Kept");
        const QString key = QStringLiteral("tarnel_saved_connections_password_") + saved.id.toString(QUuid::WithoutBraces).toUpper();
        QCoro::waitFor(sidebar.fixture.secrets->write(key, QStringLiteral("secret")));
        // Up to 100 reads fail with the default reason, so loadPasswords cannot read the stored
        // "secret".
        sidebar.fixture.secrets->failNextReads(100);
        QCoro::waitFor(sidebar.fixture.manager()->loadPasswords());
        QVERIFY(!sidebar.fixture.manager()->password(saved.id));
        sidebar.open();
        trigger(sidebar.contextMenu(saved), "Edit…");
        NewConnectionSheet *sheet = sidebar.view->connectionSheet();
        QVERIFY(sheet);
        sheet->nameField()->setText("Renamed");
        // The password field is left empty while saving the rename.
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        // Saving completes over several event passes; twenty passes let any write it starts reach
        // the store before the check.
        for (int i = 0; i < 20; ++i)
            sidebar.settle();
        // The stored password is untouched by the empty field.
        QCOMPARE(sidebar.fixture.secrets->stored(key), std::optional<QString>(QStringLiteral("secret")));
    }
};

QTEST_MAIN(TestSidebar)
#include "tst_sidebar.moc"
