// Time until the table browser's grid holds a page of a 1,000,000-row,
// 20-column table, against psql running the same two statements (the count
// estimate and the page) in the same run, as a ratio; and the memory the
// page takes.
//
//   scripts/with-test-cluster build/bench/browser/bench_browser [runs]
//
// BENCH_BREAKDOWN=1 also prints the adapter's count and page times and each
// run's figures.

#include "browser/BrowserContext.h"
#include "browser/ColumnLayout.h"
#include "browser/RowGridModel.h"
#include "browser/TableDataState.h"
#include "browser/TableDataView.h"
#include "database/PostgreSQLAdapter.h"
#include "database/SqlText.h"

#include "TaskWait.h"
#include "TestServer.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int rowTotal = 1'000'000;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QString text = QString::fromLatin1(status.readAll());
    const auto match = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+)")).match(text);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

QString pageStatement(const TableSchema &table, int limit)
{
    QStringList selected;
    for (const ColumnSchema &column : table.columns)
        selected.append(QStringLiteral("CAST(") + SqlText::quoteIdentifier(column.name) + QStringLiteral(" AS TEXT)"));
    return QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) + QStringLiteral(" FROM \"public\".")
         + SqlText::quoteIdentifier(table.name) + QStringLiteral(" LIMIT %1 OFFSET 0").arg(limit);
}

// Milliseconds psql reports for each statement, in order. psql runs the
// statements twice on one connection and the second pass is the one
// reported: the adapter's connection is warm too (catalogue caches loaded,
// table opened), and psql's \timing leaves out its printing.
QList<double> psqlTimings(const QString &database, const QStringList &statements)
{
    QString psql = qEnvironmentVariable("TARNEL_TEST_PGBIN") + QStringLiteral("/psql");
    if (!QFile::exists(psql))
        psql = QStringLiteral("psql");
    QStringList arguments{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                          QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-c"),
                          QStringLiteral("\\timing on")};
    for (int pass = 0; pass < 2; ++pass) {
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
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    auto matches = QRegularExpression(QStringLiteral("Time: ([0-9.]+) ms")).globalMatch(output);
    while (matches.hasNext())
        timings.append(matches.next().captured(1).toDouble());
    if (process.exitCode() != 0 || timings.size() != 2 * statements.size())
        std::fprintf(stderr, "psql failed: %s\n", process.readAllStandardError().constData());
    return timings.mid(statements.size());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!TestServer::available()) {
        std::fprintf(stderr, "No test cluster: run this through scripts/with-test-cluster.\n");
        return 2;
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    std::printf("Creating a table of %d rows x 20 columns...\n", rowTotal);
    std::fflush(stdout);
    const QString database = TestServer::createDatabase(QStringLiteral("bench_browser"));
    QStringList columns{QStringLiteral("id bigint PRIMARY KEY")};
    QStringList values{QStringLiteral("g")};
    for (int i = 1; i < 20; ++i) {
        switch (i % 4) {
        case 0: columns << QStringLiteral("c%1 integer").arg(i); values << QStringLiteral("(g * %1) % 100000").arg(i); break;
        case 1: columns << QStringLiteral("c%1 text").arg(i); values << QStringLiteral("'text value ' || g || ' of column %1'").arg(i); break;
        case 2: columns << QStringLiteral("c%1 numeric").arg(i); values << QStringLiteral("g / 7.0"); break;
        default: columns << QStringLiteral("c%1 timestamptz").arg(i); values << QStringLiteral("timestamptz '2024-01-01' + g * interval '1 minute'"); break;
        }
    }
    TestServer::exec(database, QStringLiteral("CREATE TABLE wide (%1); INSERT INTO wide SELECT %2 FROM generate_series(1, %3) g; ANALYZE wide;")
                                   .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")))
                                   .arg(rowTotal));

    auto adapter = std::make_shared<PostgreSQLAdapter>(TestServer::config(database));
    TaskWait::wait(adapter->connect(TestServer::password()));
    const DatabaseSchema schema = TaskWait::wait(adapter->fetchSchema(database));
    const TableSchema table = schema.tables.first();

    const QString countStatement =
        QStringLiteral("SELECT c.reltuples::bigint FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE c.relname = 'wide' AND c.relkind = 'r' AND n.nspname = 'public'");

    if (qEnvironmentVariableIsSet("BENCH_BREAKDOWN")) {
        for (int limit : {1000, 1000, 5000, 5000}) {
            QElapsedTimer t;
            t.start();
            const qint64 count = TaskWait::wait(adapter->rowCount(table.name, std::nullopt));
            const double countMs = t.nsecsElapsed() / 1e6;
            t.restart();
            QStringList names;
            for (const ColumnSchema &c : table.columns)
                names << c.name;
            const RowList rows = TaskWait::wait(adapter->fetchRows(table.name, names, limit, 0, std::nullopt, std::nullopt, true));
            const double rowsMs = t.nsecsElapsed() / 1e6;
            t.restart();
            const auto widths = ColumnLayout::idealWidths(table.columns, rows);
            std::printf("adapter: count %.1f ms (%lld), %d rows %.1f ms; column widths %.1f ms\n", countMs, count, limit,
                        rowsMs, t.nsecsElapsed() / 1e6);
        }
    }
    std::printf("%-10s %11s %11s %11s %8s %8s %11s %11s\n", "page size", "held (ms)", "shown (ms)", "psql (ms)",
                "held/psql", "shown/psql", "page (KiB)", "RSS +(KiB)");
    for (int pageSize : {1000, 5000}) {
        QList<double> heldTimes;
        QList<double> gridTimes;
        QList<double> psqlTimes;
        // One browser, as in the application: the first load is set-up, each
        // run after it is a reload of the page (Refresh).
        const qint64 rssBefore = residentKilobytes();
        TableDataView view(BrowserContext::fixed(adapter), table);
        view.resize(1200, 800);
        view.show();
        TableDataState *state = view.state();
        if (!QTest::qWaitFor([state] { return !state->isLoading(); }, 60000))
            return 1;
        state->setPageLimit(pageSize);
        if (!QTest::qWaitFor([state] { return !state->isLoading(); }, 60000))
            return 1;
        view.grid()->viewport()->repaint();
        const qint64 rssGrowth = residentKilobytes() - rssBefore;
        qint64 pageBytes = 0;
        for (const RowValues &row : state->rowData())
            for (const CellValue &cell : row)
                pageBytes += qint64(sizeof(CellValue)) + (cell ? cell->size() * 2 : 0);

        for (int run = 0; run < runs; ++run) {
            // Wait on the state's own signals, not by polling, so the figure
            // holds no sleep.
            QEventLoop loop;
            const auto finished = [&] {
                return !state->isLoading() && view.grid()->model()->rowCount() == pageSize;
            };
            QObject::connect(state, &TableDataState::stateChanged, &loop, [&] {
                if (finished())
                    loop.quit();
            });
            QElapsedTimer timer;
            timer.start();
            state->startReload();
            if (!finished())
                loop.exec();
            const double loadedMs = timer.nsecsElapsed() / 1e6;
            heldTimes.append(loadedMs);
            view.grid()->viewport()->repaint();
            if (qEnvironmentVariableIsSet("BENCH_BREAKDOWN")) {
                const double paintedMs = timer.nsecsElapsed() / 1e6;
                QElapsedTimer again;
                again.start();
                view.grid()->viewport()->repaint();
                std::printf("  loaded %.1f ms, painted %.1f ms (a second paint %.1f ms)\n", loadedMs, paintedMs,
                            again.nsecsElapsed() / 1e6);
            }
            gridTimes.append(timer.nsecsElapsed() / 1e6);

            const QList<double> timings = psqlTimings(database, {countStatement, pageStatement(table, pageSize)});
            double total = 0;
            for (double t : timings)
                total += t;
            psqlTimes.append(total);
        }
        const double held = median(heldTimes);
        const double grid = median(gridTimes);
        const double psql = median(psqlTimes);
        std::printf("%-10d %11.1f %11.1f %11.1f %8.2fx %9.2fx %11lld %11lld\n", pageSize, held, grid, psql,
                    psql > 0 ? held / psql : 0.0, psql > 0 ? grid / psql : 0.0, pageBytes / 1024, rssGrowth);
    }
    std::printf("Goal: <= 1.3x. \"held\": from Refresh until the grid's model holds the page (count estimate, page\n"
                "query, model reset, column widths); \"shown\": the same plus one paint of the visible cells. psql runs\n"
                "the same two statements (\\timing, one connection, the second of two passes so that it is warm like\n"
                "the browser's). Medians. \"page\": the page's cells; \"RSS +\": resident memory added by the browser\n"
                "and its first page. Build with CMAKE_BUILD_TYPE=Release.\n");
    return 0;
}
