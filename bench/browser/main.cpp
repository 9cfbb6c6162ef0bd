// Time until the table browser holds a page and until its grid is painted,
// against psql running the same two statements (the count estimate and the
// page) in the same run, as ratios; and the memory the page takes.
//
// Cases: pages of 1,000 and 5,000 rows of a 1,000,000-row, 20-column table;
// and a page of 5,000 rows of 200 columns (a key and 199 texts of 1 KB each),
// where the resident memory the browser adds is set against the memory psql
// adds while it holds the same page.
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
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

constexpr int rowTotal = 1'000'000;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// A field of /proc/self/status in KiB: "VmRSS" (resident now) or "VmHWM"
// (the most ever resident).
qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QString text = QString::fromLatin1(status.readAll());
    const auto match = QRegularExpression(QString::fromLatin1(field) + QStringLiteral(":\\s+(\\d+)")).match(text);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

QString range(const QList<double> &values)
{
    const auto [low, high] = std::minmax_element(values.cbegin(), values.cend());
    return values.isEmpty() ? QString() : QStringLiteral("[%1-%2]").arg(*low, 0, 'f', 0).arg(*high, 0, 'f', 0);
}

// Calls `painted` once the watched widget has finished a paint: a zero timer
// started during the paint event fires after it.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<void()> painted) : m_painted(std::move(painted)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, m_painted);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_painted;
};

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

// The resident memory psql adds while it holds the page: its peak during
// the statement less what it held once connected, in KiB.
qint64 psqlMemoryGrowth(const QString &database, const QString &statement)
{
    QString psql = qEnvironmentVariable("TARNEL_TEST_PGBIN") + QStringLiteral("/psql");
    if (!QFile::exists(psql))
        psql = QStringLiteral("psql");
    const QString script = QStringLiteral("\\o /dev/null\n"
                                          "\\! grep VmRSS /proc/$PPID/status\n")
                         + statement
                         + QStringLiteral(";\n"
                                          "\\! grep VmHWM /proc/$PPID/status\n");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), TestServer::password());
    process.setProcessEnvironment(environment);
    process.start(psql, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                         QStringLiteral("-f"), QStringLiteral("-"),
                         QStringLiteral("host=%1 port=%2 user=%3 dbname=%4 sslmode=disable")
                             .arg(qEnvironmentVariable("TARNEL_TEST_PGHOST"), qEnvironmentVariable("TARNEL_TEST_PGPORT"),
                                  TestServer::superuser(), database)});
    process.write(script.toUtf8());
    process.closeWriteChannel();
    process.waitForFinished(-1);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const auto before = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+)")).match(output);
    const auto peak = QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+)")).match(output);
    if (process.exitCode() != 0 || !before.hasMatch() || !peak.hasMatch()) {
        std::fprintf(stderr, "psql failed: %s\n", process.readAllStandardError().constData());
        return 0;
    }
    return peak.captured(1).toLongLong() - before.captured(1).toLongLong();
}

// Bytes the loaded page holds for its cells.
qint64 pageBytes(const TableDataState &state)
{
    return state.rowData().heldBytes();
}

struct CaseResult {
    QList<double> held;
    QList<double> painted;
    QList<double> psql;
    qint64 pageBytes = 0;
    qint64 residentGrowth = 0; // KiB, after the first page was painted
    qint64 peakGrowth = 0;     // KiB, the most resident during the runs
};

// Opens the table in a browser, sets the page size, then reloads it `runs`
// times (Refresh), timing each run from the reload until the model holds the
// page and until the grid has painted it; psql runs the same statements
// after each run.
std::optional<CaseResult> measureCase(const DatabaseAdapterPtr &adapter, const QString &database,
                                      const TableSchema &table, int pageSize, int runs)
{
    CaseResult result;
    const qint64 rssBefore = statusKilobytes("VmRSS");
    TableDataView view(BrowserContext::fixed(adapter), table);
    view.resize(1200, 800);
    view.show();
    TableDataState *state = view.state();
    if (!QTest::qWaitFor([state] { return !state->isLoading(); }, 120000))
        return std::nullopt;
    state->setPageLimit(pageSize);
    if (!QTest::qWaitFor([state] { return !state->isLoading(); }, 120000))
        return std::nullopt;
    QTest::qWait(50);
    result.residentGrowth = statusKilobytes("VmRSS") - rssBefore;
    result.pageBytes = pageBytes(*state);

    const QString countStatement =
        QStringLiteral("SELECT c.reltuples::bigint FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE c.relname = %1 AND c.relkind = 'r' AND n.nspname = 'public'")
            .arg(SqlText::quoteLiteral(table.name));
    QWidget *viewport = view.grid()->viewport();
    for (int run = 0; run < runs; ++run) {
        // Wait on the state's signals and the grid's own paint, not by
        // polling, so the figures hold no sleep. "Painted" is the end of the
        // first paint of the grid after the model holds the page, as the
        // event loop delivers it.
        QEventLoop loop;
        QElapsedTimer timer;
        double heldMs = -1;
        double paintedMs = -1;
        const auto held = [&] { return !state->isLoading() && view.grid()->model()->rowCount() == pageSize; };
        QObject::connect(state, &TableDataState::stateChanged, &loop, [&] {
            if (heldMs < 0 && held())
                heldMs = timer.nsecsElapsed() / 1e6;
        });
        PaintWatch watch([&] {
            if (heldMs >= 0 && paintedMs < 0) {
                paintedMs = timer.nsecsElapsed() / 1e6;
                loop.quit();
            }
        });
        viewport->installEventFilter(&watch);
        QTimer::singleShot(300000, &loop, &QEventLoop::quit); // never wait for ever
        timer.start();
        state->startReload();
        loop.exec();
        viewport->removeEventFilter(&watch);
        result.held.append(heldMs);
        result.painted.append(paintedMs);
        if (qEnvironmentVariableIsSet("BENCH_BREAKDOWN"))
            std::printf("  held %.1f ms, painted %.1f ms\n", heldMs, paintedMs);

        const QList<double> timings = psqlTimings(database, {countStatement, pageStatement(table, pageSize)});
        double total = 0;
        for (double t : timings)
            total += t;
        result.psql.append(total);
    }
    result.peakGrowth = statusKilobytes("VmHWM") - rssBefore;
    return result;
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

    std::printf("Creating a table of %d rows x 20 columns and one of 5,000 rows x 200 columns...\n", rowTotal);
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
    QStringList textColumns{QStringLiteral("id bigint PRIMARY KEY")};
    QStringList textValues{QStringLiteral("g")};
    for (int i = 1; i < 200; ++i) {
        textColumns << QStringLiteral("t%1 text").arg(i);
        // 1,024 characters that differ from row to row and column to column.
        textValues << QStringLiteral("repeat(md5(g::text || '/%1'), 32)").arg(i);
    }
    TestServer::exec(database, QStringLiteral("CREATE TABLE texts (%1); INSERT INTO texts SELECT %2 FROM generate_series(1, 5000) g; ANALYZE texts;")
                                   .arg(textColumns.join(QStringLiteral(", ")), textValues.join(QStringLiteral(", "))));

    auto adapter = std::make_shared<PostgreSQLAdapter>(TestServer::config(database));
    TaskWait::wait(adapter->connect(TestServer::password()));
    const DatabaseSchema schema = TaskWait::wait(adapter->fetchSchema(database));
    const auto tableNamed = [&schema](const QString &name) {
        for (const TableSchema &table : schema.tables) {
            if (table.name == name)
                return table;
        }
        return TableSchema{};
    };
    const TableSchema wide = tableNamed(QStringLiteral("wide"));
    const TableSchema texts = tableNamed(QStringLiteral("texts"));

    if (qEnvironmentVariableIsSet("BENCH_BREAKDOWN")) {
        for (int limit : {1000, 1000, 5000, 5000}) {
            QElapsedTimer t;
            t.start();
            const qint64 count = TaskWait::wait(adapter->rowCount(wide.name, std::nullopt));
            const double countMs = t.nsecsElapsed() / 1e6;
            t.restart();
            QStringList names;
            for (const ColumnSchema &c : wide.columns)
                names << c.name;
            const auto rows = TaskWait::wait(adapter->fetchRows(wide.name, names, limit, 0, std::nullopt, std::nullopt, true));
            const double rowsMs = t.nsecsElapsed() / 1e6;
            t.restart();
            const auto widths = ColumnLayout::idealWidths(wide.columns, rows);
            std::printf("adapter: count %.1f ms (%lld), %d rows %.1f ms; column widths %.1f ms\n", countMs, count, limit,
                        rowsMs, t.nsecsElapsed() / 1e6);
        }
    }

    // The memory case runs first, while this process has held nothing large
    // yet, so that its peak is its own.
    struct Case {
        const TableSchema *table;
        int pageSize;
        const char *label;
    };
    const QList<Case> cases{{&texts, 5000, "5000 x 200"}, {&wide, 1000, "1000 x 20"}, {&wide, 5000, "5000 x 20"}};
    std::printf("%-11s %17s %17s %17s %9s %9s %11s %11s %11s %11s\n", "page", "held (ms)", "painted (ms)",
                "psql (ms)", "held/psql", "pntd/psql", "page (KiB)", "RSS +(KiB)", "peak +(KiB)", "psql +(KiB)");
    for (const Case &c : cases) {
        const std::optional<CaseResult> result = measureCase(adapter, database, *c.table, c.pageSize, runs);
        if (!result)
            return 1;
        const qint64 psqlGrowth = psqlMemoryGrowth(database, pageStatement(*c.table, c.pageSize));
        const double held = median(result->held);
        const double painted = median(result->painted);
        const double psql = median(result->psql);
        std::printf("%-11s %5.0f %11s %5.0f %11s %5.0f %11s %8.2fx %8.2fx %11lld %11lld %11lld %11lld\n", c.label,
                    held, qPrintable(range(result->held)), painted, qPrintable(range(result->painted)), psql,
                    qPrintable(range(result->psql)), psql > 0 ? held / psql : 0.0, psql > 0 ? painted / psql : 0.0,
                    result->pageBytes / 1024, result->residentGrowth, result->peakGrowth, psqlGrowth);
        std::fflush(stdout);
    }
    std::printf("Goals: painted <= 1.5x psql; the 200-column page's \"RSS +\" <= 1.2x \"psql +\".\n"
                "\"held\": from Refresh until the grid's model holds the page (count estimate, page query, model\n"
                "reset, column widths); \"painted\": until the grid has then finished its first paint. psql runs the\n"
                "same two statements (\\timing, one connection, the second of two passes so that it is warm like the\n"
                "browser's). Medians [min-max]. \"page\": the page's cells; \"RSS +\": resident memory added by the\n"
                "browser and its page; \"peak +\": the most it added during the runs; \"psql +\": the resident memory\n"
                "psql added while holding the page. Build with CMAKE_BUILD_TYPE=Release.\n");
    return 0;
}
