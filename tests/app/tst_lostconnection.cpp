// The server ends the app's session, then goes down and comes back: Retry
// in the table browser and in the performance monitor opens the connection
// again, says plainly that the connection was lost while the server is down,
// and the sidebar draws the connection as live only while it is. Runs on a
// cluster of its own, since the test stops it.
#include "browser/BrowserContext.h"
#include "browser/TableBottomBar.h"
#include "browser/TableDataState.h"
#include "browser/TableDataView.h"
#include "database/AppState.h"
#include "database/ConnectionManager.h"
#include "database/MemorySecretStore.h"
#include "database/PostgreSQLAdapter.h"
#include "performance/PerformanceTabBar.h"
#include "performance/PerformanceView.h"
#include "performance/StatsErrorView.h"
#include "shell/ConnectionListView.h"
#include "shell/ConnectionRow.h"
#include "ui/ActionButton.h"
#include "ui/ThemeColors.h"

#include "TaskWait.h"
#include "TestServer.h"
#include "TestSettings.h"
#include "ThrowawayCluster.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

namespace {

const QString database = QStringLiteral("shop");
const QString lostText = QStringLiteral("Connection failed: The connection to the server was lost, and "
                                        "reconnecting failed: Connection refused");
// A limit for waiting on the server or on a redraw that follows it: far
// beyond what any of them takes, also on a machine with every core busy.
constexpr int serverWaitMs = 60000;

DatabaseAdapterPtr makePostgreSQLAdapter(const ConnectionConfig &config)
{
    return std::make_shared<PostgreSQLAdapter>(config);
}

} // namespace

class TestLostConnection : public QObject {
    Q_OBJECT

    std::unique_ptr<ThrowawayCluster> m_cluster;
    TestSettings m_settings;

    // Ends every client session but the one that asks.
    void terminateSessions()
    {
        m_cluster->exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                       "WHERE backend_type = 'client backend' AND pid <> pg_backend_pid()"));
    }

    // Stops the server until destroyed.
    struct Outage {
        ThrowawayCluster *cluster;
        bool down;
        explicit Outage(ThrowawayCluster *c) : cluster(c), down(c->stop()) {}
        ~Outage() { end(); }
        bool end()
        {
            if (down)
                down = !cluster->start();
            return !down;
        }
    };

private slots:
    void initTestCase()
    {
        TARNEL_REQUIRE_SERVER();
        m_cluster = std::make_unique<ThrowawayCluster>();
        QVERIFY2(m_cluster->isRunning(), qPrintable(m_cluster->error()));
        m_cluster->exec(QStringLiteral("CREATE DATABASE shop"));
        m_cluster->exec(QStringLiteral("CREATE TABLE people (id serial PRIMARY KEY, name text);"
                                       "INSERT INTO people (name) VALUES ('ada'), ('grace'), ('edsger');"),
                        database);
    }

    void cleanupTestCase() { m_cluster.reset(); }

    void tableViewRetryOpensTheConnectionAgain()
    {
        auto adapter = std::make_shared<PostgreSQLAdapter>(m_cluster->config(database));
        TaskWait::wait(adapter->connect(TestServer::password()));
        const DatabaseSchema schema = TaskWait::wait(adapter->fetchSchema(database));
        QCOMPARE(schema.tables.size(), 1);

        TableDataView view(BrowserContext::fixed(adapter, std::nullopt, database), schema.tables.first());
        view.resize(900, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        TableDataState *state = view.state();
        auto showsPage = [&] {
            return !state->isLoading() && view.content()->currentWidget() == view.grid()
                   && view.grid()->model()->rowCount() == 3;
        };
        auto showsError = [&] { return !state->isLoading() && view.content()->currentWidget() == view.errorPage(); };
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(), serverWaitMs);

        // The session is ended: the statement that meets the end fails, and
        // Retry opens the connection again.
        terminateSessions();
        QTest::mouseClick(view.bottomBar()->refreshButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(showsError(), serverWaitMs);
        QCOMPARE(view.errorLabel()->text(), QStringLiteral("Connection failed: The connection to the server was lost."));
        QTest::mouseClick(view.retryButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(), serverWaitMs);

        // The server is down: Retry says the connection was lost; once the
        // server is back, Retry shows the page.
        {
            Outage outage(m_cluster.get());
            QVERIFY2(outage.down, qPrintable(m_cluster->error()));
            QTest::mouseClick(view.bottomBar()->refreshButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(showsError(), serverWaitMs);
            QTest::mouseClick(view.retryButton(), Qt::LeftButton);
            QTRY_VERIFY2_WITH_TIMEOUT(showsError() && view.errorLabel()->text().startsWith(lostText),
                                      qPrintable(view.errorLabel()->text()), serverWaitMs);
            QVERIFY2(outage.end(), qPrintable(m_cluster->error()));
        }
        QTest::mouseClick(view.retryButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(), serverWaitMs);
    }

    void monitorRetryAndTheSidebarsLiveMark()
    {
        AppState state(std::make_shared<MemorySecretStore>(), makePostgreSQLAdapter);
        const ConnectionConfig config = m_cluster->config(database);
        state.connectionManager()->addConnection(config);
        QVERIFY(TaskWait::wait(state.connect(config, TestServer::password(), true)));
        TaskWait::wait(state.selectDatabase(database));
        QVERIFY(state.currentSchema());

        ConnectionListView sidebar(&state);
        sidebar.resize(260, 400);
        sidebar.show();
        PerformanceView monitor(&state);
        monitor.resize(900, 500);
        monitor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&monitor));
        auto markIsLive = [&] {
            QTreeWidgetItem *item = sidebar.itemForConnection(config.id);
            auto *row = item ? qobject_cast<ConnectionRow *>(sidebar.list()->itemWidget(item, 0)) : nullptr;
            return row && row->markColor() == ThemeColors::accent();
        };
        using Content = PerformanceView::Content;
        QTRY_COMPARE_WITH_TIMEOUT(monitor.content(), Content::tab, serverWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(markIsLive(), serverWaitMs);

        terminateSessions();
        QTest::mouseClick(monitor.tabBar()->refreshButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(monitor.content(), Content::error, serverWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!markIsLive(), serverWaitMs);
        QTest::mouseClick(monitor.errorView()->retryButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(monitor.content(), Content::tab, serverWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(markIsLive(), serverWaitMs);

        {
            Outage outage(m_cluster.get());
            QVERIFY2(outage.down, qPrintable(m_cluster->error()));
            QTest::mouseClick(monitor.tabBar()->refreshButton(), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(monitor.content(), Content::error, serverWaitMs);
            QTest::mouseClick(monitor.errorView()->retryButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(
                monitor.content() == Content::error && monitor.errorView()->message().startsWith(lostText),
                serverWaitMs);
            QVERIFY(state.isConnectionLost());
            QTRY_VERIFY_WITH_TIMEOUT(!markIsLive(), serverWaitMs); // the sidebar redraws in a queued call
            QVERIFY2(outage.end(), qPrintable(m_cluster->error()));
        }
        QTest::mouseClick(monitor.errorView()->retryButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(monitor.content(), Content::tab, serverWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(markIsLive(), serverWaitMs);
        QVERIFY(!state.isConnectionLost());
    }
};

QTEST_MAIN(TestLostConnection)
#include "tst_lostconnection.moc"
