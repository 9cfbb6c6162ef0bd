// What a user of the performance monitor waits for, next to libpq in the
// same run: from the click on the "Query Stats" or "Connections" tab until
// the window has painted the tab (extension check, the tab's statement,
// parsing, the tab built and drawn), against libpq sending the same two
// statements the same way right after each run, on a database with 5,000
// distinct statements in pg_stat_statements and 500 other sessions in
// pg_stat_activity. Prints median [min–max] of the runs and of the per-run
// ratios and differences.
//
//   bench/performance/run [runs]      (default 15; starts its own cluster)

#include "database/AppState.h"
#include "database/MemorySecretStore.h"
#include "database/PostgreSQLAdapter.h"
#include "performance/PerformanceService.h"
#include "performance/PerformanceTabBar.h"
#include "performance/PerformanceTabButton.h"
#include "performance/PerformanceView.h"

#include "TaskWait.h"
#include "TestServer.h"
#include "TestSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int tableCount = 100;
constexpr int columnsPerTable = 50; // tables × column counts = 5,000 statements
constexpr int sessionCount = 500;

struct Figures {
    QList<double> values;
    void add(double value) { values.append(value); }
    double median() const
    {
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.isEmpty() ? 0 : sorted.at(sorted.size() / 2);
    }
    double min() const { return values.isEmpty() ? 0 : *std::min_element(values.cbegin(), values.cend()); }
    double max() const { return values.isEmpty() ? 0 : *std::max_element(values.cbegin(), values.cend()); }
};

// 5,000 statements that pg_stat_statements keeps apart: each table read
// with 1 to 50 of its columns.
void fillStatementStatistics(const QString &database)
{
    QString ddl;
    QStringList columns;
    for (int c = 1; c <= columnsPerTable; ++c)
        columns << QStringLiteral("c%1 int").arg(c);
    for (int t = 0; t < tableCount; ++t)
        ddl += QStringLiteral("CREATE TABLE t%1 (%2); INSERT INTO t%1 SELECT %3 FROM generate_series(1, 20) g;")
                   .arg(t)
                   .arg(columns.join(QStringLiteral(", ")))
                   .arg(QStringList(columnsPerTable, QStringLiteral("g")).join(QStringLiteral(", ")));
    TestServer::exec(database, ddl);
    TestServer::exec(database, QStringLiteral("CREATE EXTENSION pg_stat_statements; SELECT pg_stat_statements_reset()"));
    QString reads;
    for (int t = 0; t < tableCount; ++t) {
        QStringList selected;
        for (int c = 1; c <= columnsPerTable; ++c) {
            selected << QStringLiteral("c%1").arg(c);
            reads += QStringLiteral("SELECT %1 FROM t%2 WHERE c1 > %3;").arg(selected.join(QStringLiteral(", "))).arg(t).arg(c);
        }
    }
    TestServer::exec(database, reads);
}

// Idle sessions over the cluster's socket, each with a statement of its own
// as its last query; every tenth stays idle in a transaction.
std::vector<PGconn *> openSessions(const QString &database)
{
    const QByteArray host = qgetenv("TARNEL_TEST_PGSOCKET");
    const QByteArray port = qgetenv("TARNEL_TEST_PGPORT");
    const QByteArray user = TestServer::superuser().toUtf8();
    const QByteArray dbname = database.toUtf8();
    const char *keys[] = {"host", "port", "user", "dbname", nullptr};
    const char *values[] = {host.constData(), port.constData(), user.constData(), dbname.constData(), nullptr};
    std::vector<PGconn *> sessions;
    for (int i = 0; i < sessionCount; ++i) {
        PGconn *connection = PQconnectdbParams(keys, values, 0);
        if (PQstatus(connection) != CONNECTION_OK) {
            std::fprintf(stderr, "session %d: %s", i, PQerrorMessage(connection));
            PQfinish(connection);
            break;
        }
        const QByteArray sql = (i % 10 == 0 ? QStringLiteral("BEGIN; SELECT %1 AS session_%1, 'waiting' AS note")
                                            : QStringLiteral("SELECT %1 AS session_%1"))
                                   .arg(i)
                                   .toUtf8();
        PQclear(PQexec(connection, sql.constData()));
        sessions.push_back(connection);
    }
    return sessions;
}

// The same statements over libpq on a connection of its own, opened once
// and warmed up like the monitor's: milliseconds for one pass over them.
class Reference {
public:
    explicit Reference(const QString &database)
        : m_conn(TestServer::connectLikeTheApp(database))
    {
    }
    ~Reference() { PQfinish(m_conn); }

    double pass(const QStringList &statements)
    {
        QElapsedTimer timer;
        timer.start();
        for (const QString &statement : statements) {
            // As the adapter sends it: the extended protocol, no parameters.
            PGresult *result =
                PQexecParams(m_conn, statement.toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
            if (PQresultStatus(result) != PGRES_TUPLES_OK)
                std::fprintf(stderr, "libpq: %s", PQresultErrorMessage(result));
            PQclear(result);
        }
        return timer.nsecsElapsed() / 1e6;
    }

private:
    PGconn *m_conn = nullptr;
};

// The reference in a process of its own (this program with --reference
// DATABASE), so that nothing this process set up (the adapter's allocator
// settings, its threads) changes its speed: each line on its standard input
// names a tab (0 Query Stats, 1 Connections); it answers with the
// milliseconds of one pass over that tab's statements.
QStringList statementsOf(int tab)
{
    return {PerformanceService::extensionCountSql(),
            tab == 0 ? PerformanceService::queryStatsSql() : PerformanceService::activeConnectionsSql()};
}

int serveReference(const QString &database)
{
    Reference reference(database);
    char line[32];
    while (std::fgets(line, sizeof line, stdin)) {
        std::printf("%.3f\n", reference.pass(statementsOf(atoi(line))));
        std::fflush(stdout);
    }
    return 0;
}

class RemoteReference {
public:
    explicit RemoteReference(const QString &database)
    {
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--reference"), database});
        m_process.waitForStarted(10000);
    }
    ~RemoteReference()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(10000);
    }
    double pass(int tab)
    {
        m_process.write(QByteArray::number(tab) + '\n');
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60000))
                return 0;
        }
        return m_process.readLine().trimmed().toDouble();
    }

private:
    QProcess m_process;
};

bool waitForTab(PerformanceView &view)
{
    return QTest::qWaitFor([&view] { return view.content() == PerformanceView::Content::tab; }, 60000);
}

// Lets the window paint what it shows and delete what it dropped, so that
// none of that lands in the next timed section: a user clicks a tab they
// see.
void settle()
{
    QTest::qWait(30);
}

// Notes when the window paints the view of the tab it shows: a paint event
// reaches that view or a widget inside it.
class TabPaintWatch : public QObject {
public:
    explicit TabPaintWatch(PerformanceView &view) : m_view(view) { qApp->installEventFilter(this); }
    ~TabPaintWatch() override { qApp->removeEventFilter(this); }
    void reset() { m_painted = false; }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted && watched->isWidgetType()) {
            QWidget *tab = m_view.tabView();
            auto *widget = static_cast<QWidget *>(watched);
            m_painted = tab && (widget == tab || tab->isAncestorOf(widget));
        }
        return false;
    }

private:
    PerformanceView &m_view;
    bool m_painted = false;
};

// Clicks `tab` (another tab being selected) and returns the milliseconds
// until it has loaded and the window has painted it: the paint is the
// window's own, in its event loop, and it has ended when the event loop
// returns after the tab's first paint event.
double clickToPainted(PerformanceView &view, TabPaintWatch &watch, PerformanceTab tab)
{
    QTest::mouseClick(view.tabBar()->button(PerformanceTab::cacheRates), Qt::LeftButton);
    waitForTab(view);
    settle();
    watch.reset();
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(view.tabBar()->button(tab), Qt::LeftButton);
    while (view.content() != PerformanceView::Content::tab || !watch.painted())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return timer.nsecsElapsed() / 1e6;
}

// The service alone: the extension check and the tab's statement through
// the adapter, parsed into records, without any view.
double serviceOnly(const std::shared_ptr<PerformanceService> &service, PerformanceTab tab)
{
    settle();
    QElapsedTimer timer;
    timer.start();
    TaskWait::wait(service->checkStatStatements());
    if (tab == PerformanceTab::queryStats)
        TaskWait::wait(service->fetchQueryStats());
    else
        TaskWait::wait(service->fetchActiveConnections());
    return timer.nsecsElapsed() / 1e6;
}

void report(const char *what, const Figures &figures, const Figures &reference, const Figures &ratios,
            const Figures &differences)
{
    std::printf("%-30s %7.1f [%6.1f–%6.1f] ms   libpq %6.1f [%5.1f–%5.1f] ms   ratio %5.2f [%5.2f–%5.2f]"
                "   difference %5.1f [%5.1f–%5.1f] ms\n",
                what, figures.median(), figures.min(), figures.max(), reference.median(), reference.min(),
                reference.max(), ratios.median(), ratios.min(), ratios.max(), differences.median(),
                differences.min(), differences.max());
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--reference")
        return serveReference(QString::fromLocal8Bit(argv[2]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!TestServer::available()) {
        std::fprintf(stderr, "No cluster: run this through bench/performance/run.\n");
        return 2;
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    std::printf("Filling pg_stat_statements and opening %d sessions...\n", sessionCount);
    std::fflush(stdout);
    const QString database = TestServer::createDatabase(QStringLiteral("bench_monitor"));
    fillStatementStatistics(database);
    const std::vector<PGconn *> sessions = openSessions(database);
    const QString statements = TestServer::query(database, QStringLiteral(
        "SELECT count(*) FROM pg_stat_statements WHERE dbid = (SELECT oid FROM pg_database WHERE datname = current_database())")).value(0);
    const QString others = TestServer::query(database, QStringLiteral(
        "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()")).value(0);
    std::printf("%s statements in pg_stat_statements, %s sessions in pg_stat_activity, %d runs\n",
                qPrintable(statements), qPrintable(others), runs);

    TestSettings settings;
    AppState state(std::make_shared<MemorySecretStore>(),
                   [](const ConnectionConfig &config) { return std::make_shared<PostgreSQLAdapter>(config); });
    TaskWait::wait(state.connect(TestServer::config(database), TestServer::password(), true));
    PerformanceView view(&state);
    view.resize(1400, 900);
    view.show();
    if (!waitForTab(view))
        return 1;

    struct Case {
        const char *name;
        PerformanceTab tab;
    };
    const Case cases[] = {
        {"Query Stats, click to painted", PerformanceTab::queryStats},
        {"Connections, click to painted", PerformanceTab::connections},
    };
    const auto service = std::make_shared<PerformanceService>(state.activeAdapter());
    RemoteReference reference(database);
    TabPaintWatch watch(view);
    for (const Case &c : cases) {
        const int tab = c.tab == PerformanceTab::queryStats ? 0 : 1;
        Figures monitor, serviceAlone, libpq, ratios, serviceRatios, differences, serviceDifferences;
        clickToPainted(view, watch, c.tab); // warm-up
        reference.pass(tab);
        // Run by run: the monitor, the service alone, then libpq.
        for (int run = 0; run < runs; ++run) {
            const double painted = clickToPainted(view, watch, c.tab);
            const double alone = serviceOnly(service, c.tab);
            const double floor = reference.pass(tab);
            monitor.add(painted);
            serviceAlone.add(alone);
            libpq.add(floor);
            ratios.add(painted / floor);
            serviceRatios.add(alone / floor);
            differences.add(painted - floor);
            serviceDifferences.add(alone - floor);
        }
        report(c.name, monitor, libpq, ratios, differences);
        report("  of which the service alone", serviceAlone, libpq, serviceRatios, serviceDifferences);
    }
    std::printf("Medians [min–max] of %d runs, load average %s. The monitor: from the click on the tab until it has\n"
                "loaded (extension check and the tab's statement) and the %dx%d window has painted it. libpq: the same two\n"
                "statements, sent as the adapter sends them (extended protocol), on a warm connection in a process of\n"
                "its own, right after each run. \"The service alone\": the same two statements through the monitor's\n"
                "service and adapter, parsed, without a view. Each ratio and difference is one run's; goal: within one\n"
                "frame (16 ms) of libpq.\n",
                runs, qPrintable(loadAverage()), view.width(), view.height());
    for (PGconn *session : sessions)
        PQfinish(session);
    return 0;
}
