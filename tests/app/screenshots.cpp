// Not a check: renders the main window in each detail mode against the demo
// database and saves the pictures. scripts/screenshots runs it under Xvfb
// inside the demo profile with TARNEL_SCREENSHOT_DIR set; without that it
// skips.
#include "app/MainWindow.h"
#include "app/TarnelApp.h"
#include "shell/ConnectionListView.h"
#include "shell/ContentView.h"
#include "shell/DetailModeControl.h"
#include "shell/ModeButton.h"
#include "shell/PasswordPrompt.h"
#include "shell/TableListView.h"
#include "database/ConnectionManager.h"
#include "database/MemorySecretStore.h"
#include "database/PostgreSQLAdapter.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

// One slot takes all three pictures in order, since each mode is entered from the state the last
// one left: connected with the tree expanded, then with the orders table picked.
class TestScreenshots : public QObject
{
    Q_OBJECT

private:
    static void save(QWidget *window, const QString &name)
    {
        // A fixed wait: nothing signals that loading is done.
        QTest::qWait(1500); // let the views load and settle
        const QString path = QDir(qEnvironmentVariable("TARNEL_SCREENSHOT_DIR")).filePath(name);
        // grab renders the widget itself, so nothing covering it on screen shows in the picture;
        // on failure the message is the path.
        QVERIFY2(window->grab().save(path), qPrintable(path));
    }

private slots:
    void mainWindowInEachMode()
    {
        if (qEnvironmentVariableIsEmpty("TARNEL_SCREENSHOT_DIR"))
            QSKIP("Run by scripts/screenshots only.");
        // The demo profile's preferences, as the application reads them.
        QApplication::setOrganizationName(QStringLiteral("TarnelSQL"));
        QApplication::setApplicationName(QStringLiteral("TarnelSQL"));
        // A real PostgreSQL adapter for each connection and secrets kept in memory, so the
        // password is entered through the prompt clicked below.
        TarnelApp app(std::make_shared<MemorySecretStore>(), [](const ConnectionConfig &config) -> DatabaseAdapterPtr {
            return std::make_shared<PostgreSQLAdapter>(config);
        });
        // The demo profile must hold exactly one saved connection.
        QCOMPARE(app.appState()->connectionManager()->connections().size(), 1);
        app.show();
        MainWindow *window = app.window();
        window->resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        ConnectionListView *sidebar = window->contentView()->sidebar();
        TableListView *detail = window->contentView()->detailArea();
        AppState *state = app.appState();

        QTRY_COMPARE(sidebar->list()->topLevelItemCount(), 1);
        QTreeWidgetItem *row = sidebar->list()->topLevelItem(0);
        // Clicking the row's centre opens its password prompt.
        QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, {}, sidebar->list()->visualItemRect(row).center());
        QTRY_VERIFY(sidebar->passwordPrompt());
        QTest::mouseClick(sidebar->passwordPrompt()->connectButton(), Qt::LeftButton);
        // A real server may take a while; up to 20 s for the schema.
        QTRY_VERIFY_WITH_TIMEOUT(state->currentSchema(), 20000);
        // The error text, if any, is printed with the failure.
        QVERIFY2(!state->connectionError(), qPrintable(state->connectionError().value_or(QString())));
        window->contentView()->sidebar()->list()->expandAll();

        save(window, QStringLiteral("screenshot-diagram.png"));

        QTest::mouseClick(detail->modeControlItem()->button(AppState::DetailMode::tableList), Qt::LeftButton);
        QTRY_VERIFY(detail->tableList());
        QListWidget *tables = detail->tableList();
        // Clicks every item named orders; with none, the browser is captured with no table chosen.
        for (int i = 0; i < tables->count(); ++i) {
            if (tables->item(i)->text() == QStringLiteral("orders"))
                QTest::mouseClick(tables->viewport(), Qt::LeftButton, {}, tables->visualItemRect(tables->item(i)).center());
        }
        save(window, QStringLiteral("screenshot-table-browser.png"));

        QTest::mouseClick(detail->modeControlItem()->button(AppState::DetailMode::performance), Qt::LeftButton);
        // Saved without a wait of its own; the pause inside save covers the mode change.
        save(window, QStringLiteral("screenshot-performance.png"));
    }
};

QTEST_MAIN(TestScreenshots)
#include "screenshots.moc"
