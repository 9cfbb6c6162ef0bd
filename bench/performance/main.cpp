// What a user of the performance monitor waits for, next to psql in the
// same run: from the click on the "Query Stats" or "Connections" tab until
// the tab is painted (extension check, the tab's statement, parsing, the tab
// built and drawn), against psql running the same two statements, on a
// database with 5,000 distinct statements in pg_stat_statements and 500
// other sessions in pg_stat_activity. Prints median [min–max] of the runs
// and the ratio of the medians.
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
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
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

// Milliseconds psql reports for each pass over `statements` on one
// connection (\timing, output discarded), the first pass left out so that
// psql is as warm as the monitor's connection.
QList<double> psqlPasses(const QString &database, const QStringList &statements, int passes)
{
    QString psql = qEnvironmentVariable("TARNEL_TEST_PGBIN") + QStringLiteral("/psql");
    if (!QFile::exists(psql))
        psql = QStringLiteral("psql");
    QStringList arguments{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                          QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-c"),
                          QStringLiteral("\\timing on")};
    for (int pass = 0; pass <= passes; ++pass) {
        for (const QString &statement : statements)
            arguments << QStringLiteral("-c") << statement;
    }
    arguments << QStringLiteral("host=%1 port=%2 user=%3 dbname=%4 sslmode=disable")
                     .arg(qEnvironmentVariable("TARNEL_TEST_PGHOST"), qEnvironmentVariable("TARNEL_TEST_PGPORT"),
                          TestServer::superuser(), database);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), TestServer::password());
    process.setProcessEnvironment(environment);
    process.start(psql, arguments);
    process.waitForFinished(-1);
    QList<double> timings;
    auto matches = QRegularExpression(QStringLiteral("Time: ([0-9.]+) ms"))
                       .globalMatch(QString::fromUtf8(process.readAllStandardOutput()));
    while (matches.hasNext())
        timings.append(matches.next().captured(1).toDouble());
    if (process.exitCode() != 0 || timings.size() != (passes + 1) * statements.size()) {
        std::fprintf(stderr, "psql failed: %s\n", process.readAllStandardError().constData());
        return {};
    }
    QList<double> sums;
    for (int pass = 1; pass <= passes; ++pass) {
        double sum = 0;
        for (qsizetype s = 0; s < statements.size(); ++s)
            sum += timings.at(pass * statements.size() + s);
        sums.append(sum);
    }
    return sums;
}

bool waitForTab(PerformanceView &view)
{
    return QTest::qWaitFor([&view] { return view.content() == PerformanceView::Content::tab; }, 60000);
}

// Clicks `tab` (another tab being selected) and returns the milliseconds
// until it has loaded and one frame of the view has been painted.
double clickToPainted(PerformanceView &view, PerformanceTab tab)
{
    QTest::mouseClick(view.tabBar()->button(PerformanceTab::cacheRates), Qt::LeftButton);
    waitForTab(view);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(view.tabBar()->button(tab), Qt::LeftButton);
    while (view.content() != PerformanceView::Content::tab)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&frame);
    return timer.nsecsElapsed() / 1e6;
}

// The service alone: the extension check and the tab's statement through
// the adapter, parsed into records, without any view.
double serviceOnly(const std::shared_ptr<PerformanceService> &service, PerformanceTab tab)
{
    QElapsedTimer timer;
    timer.start();
    TaskWait::wait(service->checkStatStatements());
    if (tab == PerformanceTab::queryStats)
        TaskWait::wait(service->fetchQueryStats());
    else
        TaskWait::wait(service->fetchActiveConnections());
    return timer.nsecsElapsed() / 1e6;
}

void report(const char *what, const Figures &figures, const Figures &psql)
{
    std::printf("%-30s %7.1f [%6.1f–%6.1f] ms   psql %6.1f [%5.1f–%5.1f] ms   ratio %5.2fx\n", what, figures.median(),
                figures.min(), figures.max(), psql.median(), psql.min(), psql.max(),
                psql.median() > 0 ? figures.median() / psql.median() : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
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
        QString statement;
    };
    const Case cases[] = {
        {"Query Stats, click to painted", PerformanceTab::queryStats, PerformanceService::queryStatsSql()},
        {"Connections, click to painted", PerformanceTab::connections, PerformanceService::activeConnectionsSql()},
    };
    const auto service = std::make_shared<PerformanceService>(state.activeAdapter());
    for (const Case &c : cases) {
        Figures monitor;
        Figures serviceAlone;
        clickToPainted(view, c.tab); // warm-up
        for (int run = 0; run < runs; ++run) {
            monitor.add(clickToPainted(view, c.tab));
            serviceAlone.add(serviceOnly(service, c.tab));
        }
        Figures psql;
        for (double sum : psqlPasses(database, {PerformanceService::extensionCountSql(), c.statement}, runs))
            psql.add(sum);
        report(c.name, monitor, psql);
        report("  of which the service alone", serviceAlone, psql);
    }
    std::printf("Medians [min–max]. The monitor: from the click on the tab until it has loaded (extension check and\n"
                "the tab's statement) and one %dx%d frame is painted. psql: the same two statements on one connection\n"
                "(\\timing, output discarded, first pass left out). \"The service alone\": the same two statements\n"
                "through the monitor's service and adapter, parsed, without a view. Goal: within 2x of psql.\n",
                view.width(), view.height());
    for (PGconn *session : sessions)
        PQfinish(session);
    return 0;
}
