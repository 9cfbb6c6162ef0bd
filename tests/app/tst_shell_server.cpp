/*
 * Drives the whole application against a live PostgreSQL server through simulated clicks and keys.
 * A saved connection is clicked in the sidebar, the database picker is narrowed to the test
 * database, and a table is picked and dropped in the table browser. A drop the server refuses must
 * then show as a connection error with a banner. TarnelApp gets an in-memory secret store and a
 * factory that builds one PostgreSQLAdapter per connection config. The assertions read AppState,
 * and every step that crosses the network is awaited with QTRY macros.
 */
#include "TestServer.h"
#include "TestSettings.h"
#include "app/MainWindow.h"
#include "app/TarnelApp.h"
#include "shell/ConnectionListView.h"
#include "shell/ContentView.h"
#include "shell/DatabasePickerSheet.h"
#include "shell/DetailModeControl.h"
#include "shell/ModeButton.h"
#include "shell/PickerOverlay.h"
#include "shell/TableListView.h"
#include "database/ConnectionManager.h"
#include "database/MemorySecretStore.h"
#include "database/PostgreSQLAdapter.h"
#include "ui/ActionButton.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

class TestShellServer : public QObject
{
    Q_OBJECT

private slots:
    // Connect from the sidebar, pick the database in the picker, open the
    // table browser and drop a table, all against the real server.
    void connectPickBrowseDrop()
    {
        TARNEL_REQUIRE_SERVER();
        // A database of its own per run; the table list count of 2 checked later depends on it
        // holding just the two tables created here.
        const QString database = TestServer::createDatabase("shell");
        TestServer::exec(database, "CREATE TABLE authors (id integer PRIMARY KEY, name text);"
                                   "CREATE TABLE \"old notes\" (body text);");
        TestSettings settings;
        auto secrets = std::make_shared<MemorySecretStore>();
        TarnelApp app(secrets, [](const ConnectionConfig &config) -> DatabaseAdapterPtr {
            return std::make_shared<PostgreSQLAdapter>(config);
        });
        AppState *state = app.appState();
        // The config targets the "postgres" database, so the test database is only reached through
        // the picker.
        ConnectionConfig config = TestServer::config("postgres");
        config.name = "Test cluster";
        state->connectionManager()->addConnection(config);
        state->connectionManager()->setPassword(TestServer::password(), config.id);
        app.show();
        MainWindow *window = app.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        ConnectionListView *sidebar = window->contentView()->sidebar();
        TableListView *detail = window->contentView()->detailArea();
        // The row must exist before its visual rect is used as a click target.
        QTRY_COMPARE(sidebar->list()->topLevelItemCount(), 1);

        // A tap on the saved connection connects and opens a first database.
        QTreeWidgetItem *row = sidebar->itemForConnection(config.id);
        QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, {},
                          sidebar->list()->visualItemRect(row).center());
        // 20 seconds rather than the QTRY default of 5, since connecting and loading a schema from
        // a real server can take longer.
        QTRY_VERIFY_WITH_TIMEOUT(state->currentSchema(), 20000);
        QVERIFY2(!state->connectionError(), qPrintable(state->connectionError().value_or("")));
        QVERIFY(state->availableDatabases().contains(database));

        // "Browse Databases…" under the live connection shows the picker.
        QTRY_VERIFY(sidebar->itemForConnection(config.id) && sidebar->itemForConnection(config.id)->childCount() > 0);
        row = sidebar->itemForConnection(config.id);
        // "Browse Databases…" is taken to be the last child of the connection row.
        QTreeWidgetItem *browse = row->child(row->childCount() - 1);
        QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, {},
                          sidebar->list()->visualItemRect(browse).center());
        QVERIFY(state->showDatabasePicker());
        DatabasePickerSheet *picker = window->contentView()->pickerOverlay()->picker();
        // Typing the name upper-cased shows the filter matches regardless of case, and it must
        // narrow the list to exactly one entry.
        QTest::keyClicks(picker->filterField(), database.toUpper());
        QTRY_COMPARE(picker->list()->count(), 1);
        QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {},
                          picker->list()->visualItemRect(picker->list()->item(0)).center());
        // Picking a database loads its schema again, so both conditions are awaited together.
        QTRY_VERIFY_WITH_TIMEOUT(state->currentSchema() && state->selectedDatabase() == database, 20000);
        QTRY_COMPARE(detail->page(), TableListView::Page::content);
        QCOMPARE(window->windowTitle(), "TarnelSQL — " + database);

        // The table browser lists the tables and selects the first one.
        QTest::mouseClick(detail->modeControlItem()->button(AppState::DetailMode::tableList), Qt::LeftButton);
        QTRY_VERIFY(detail->tableList());
        QCOMPARE(detail->tableList()->count(), 2);
        QCOMPARE(detail->selectedTableName(), QStringLiteral("authors"));
        QListWidget *list = detail->tableList();
        QListWidgetItem *notes = list->item(1);
        QCOMPARE(notes->text(), QStringLiteral("old notes"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(notes).center());
        QCOMPARE(detail->selectedTableName(), QStringLiteral("old notes"));

        QTest::mouseClick(detail->dropButton(), Qt::LeftButton);
        QMessageBox *box = detail->dropConfirmation();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Drop old notes?"));
        // The confirmation is a QMessageBox; its button is found by label rather than by role.
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == "Drop Table")
                QTest::mouseClick(button, Qt::LeftButton);
        }
        // After the drop the list reloads to one entry and the selection is cleared; the pg_tables
        // query then confirms the drop on the server itself.
        QTRY_VERIFY_WITH_TIMEOUT(detail->tableList() && detail->tableList()->count() == 1, 20000);
        QCOMPARE(detail->tableList()->item(0)->text(), QStringLiteral("authors"));
        QCOMPARE(detail->selectedTableName(), std::nullopt);
        QVERIFY(!state->connectionError());
        QCOMPARE(TestServer::query(database, "SELECT count(*) FROM pg_tables WHERE tablename = 'old notes'"),
                 QStringList{"0"});

        // A failed drop reports the server's message in the banner.
        // (the table is replaced by a view behind the application's back).
        TestServer::exec(database, "CREATE TABLE guarded (id integer);");
        // The table is created outside the app, so the schema is reloaded and awaited until the
        // list shows it.
        QCoro::waitFor(state->loadSchema());
        QTRY_VERIFY(detail->tableList() && detail->tableList()->count() == 2);
        // Swapping the table for a same-named view after the list loaded leaves the app offering
        // "guarded" as a table, while DROP TABLE on it fails on the server.
        TestServer::exec(database, "DROP TABLE guarded; CREATE VIEW guarded AS SELECT 1 AS one;");
        list = detail->tableList();
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text() == "guarded")
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
        }
        QCOMPARE(detail->selectedTableName(), QStringLiteral("guarded"));
        QTest::mouseClick(detail->dropButton(), Qt::LeftButton);
        for (QAbstractButton *button : detail->dropConfirmation()->buttons()) {
            if (button->text() == "Drop Table")
                QTest::mouseClick(button, Qt::LeftButton);
        }
        // The server's error lands in connectionError and the banner; the selection stays on
        // "guarded" since nothing was dropped.
        QTRY_VERIFY_WITH_TIMEOUT(state->connectionError(), 20000);
        QVERIFY(window->contentView()->banner());
        QCOMPARE(detail->selectedTableName(), QStringLiteral("guarded"));
    }
};

QTEST_MAIN(TestShellServer)
#include "tst_shell_server.moc"
