// Pages of a 2,000,000-row, 20-column table without a key, no sort chosen:
// the time from the action until the browser's grid has painted the page,
// against psql reading the same page with "SELECT * FROM t LIMIT 1000
// OFFSET n", run after each browser run (interleaved), as per-run ratios.
//
// Cases: opening the table (first page), and for reference the same rows
// with a key; Refresh; Next from page 49 to 50; and the last page. Opening
// is timed in a data view made on its own (from making it until its grid
// has painted the page) and through the real main window in the table
// browser: from a click on the table's row in the table list until the end
// of the grid's first paint that shows the page, both for the first table
// clicked after the database opened (the browser makes its data view) and
// for a click from another table (the data view changes table). The first
// page is also timed through the adapter alone (the statement, without the
// view). The last page is read through the adapter with the arguments the
// browser passes (1,001 rows from offset 1,999,000): the pager has no way to
// the last of 2,000 pages but 1,999 clicks on Next.
//
// A second part reads page 50 of a 300,000-row table without a key (larger
// than a quarter of the test server's shared buffers, so that scans of it
// may join one another) while another session's sequential scan of it is
// held in the middle by a cursor.
//
//   scripts/with-test-cluster build/bench/keyless_paging/bench_keyless_paging [runs]
#include "app/MainWindow.h"
#include "app/TarnelApp.h"
#include "browser/BrowserContext.h"
#include "browser/TableDataState.h"
#include "browser/TableDataView.h"
#include "database/AppState.h"
#include "database/ConnectionManager.h"
#include "database/MemorySecretStore.h"
#include "database/PostgreSQLAdapter.h"
#include "shell/ContentView.h"
#include "shell/TableListView.h"

#include "EventLoopWaiter.h"
#include "TaskWait.h"
#include "TestServer.h"
#include "TestSettings.h"
#include "WindowClicks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int rowTotal = 2'000'000;
constexpr int pageSize = 1000;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

QString range(const QList<double> &values, int decimals)
{
    const auto [low, high] = std::minmax_element(values.cbegin(), values.cend());
    return values.isEmpty() ? QString()
                            : QStringLiteral("[%1-%2]").arg(*low, 0, 'f', decimals).arg(*high, 0, 'f', decimals);
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0).toDouble();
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

// Notes the end of the first paint of the table browser's grid that shows
// the first page of `table`, once start() was called: a queued call runs
// once the paint (and the window's flush) has returned to the event loop.
class BrowserPaintWatch : public QObject {
public:
    BrowserPaintWatch(TableListView *area, QString table) : m_area(area), m_table(std::move(table)) {}
    void start()
    {
        m_seen = false;
        m_ended = -1;
        m_waiter.reset();
        m_clock.start();
    }
    // Milliseconds from start() to the end of the paint, or -1.
    double ended() const { return m_ended; }
    // Runs the event loop until the paint has ended; false after ten minutes.
    bool wait() { return m_waiter.wait(600000); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && m_clock.isValid()) {
            auto *view = qobject_cast<TableDataView *>(m_area->dataView());
            if (view && watched == view->grid()->viewport() && showsFirstPage(view)) {
                m_seen = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_ended = m_clock.nsecsElapsed() / 1e6;
                        m_waiter.done();
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    bool showsFirstPage(TableDataView *view) const
    {
        const TableDataState *state = view->state();
        return state->table().name == m_table && !state->isLoading() && state->currentPage() == 0
            && view->grid()->model()->rowCount() > 0;
    }

    TableListView *m_area;
    QString m_table;
    QElapsedTimer m_clock;
    EventLoopWaiter m_waiter;
    bool m_seen = false;
    double m_ended = -1;
};

QString psqlProgram()
{
    const QString psql = qEnvironmentVariable("TARNEL_TEST_PGBIN") + QStringLiteral("/psql");
    return QFile::exists(psql) ? psql : QStringLiteral("psql");
}

// Milliseconds psql reports for the statement, run twice on one connection;
// the second, warm like the browser's connection, is the one reported.
double psqlTiming(const QString &database, const QString &statement)
{
    QStringList arguments{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                          QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-c"),
                          QStringLiteral("\\timing on"), QStringLiteral("-c"), statement, QStringLiteral("-c"), statement};
    arguments << QStringLiteral("host=%1 port=%2 user=%3 dbname=%4 sslmode=disable")
                     .arg(qEnvironmentVariable("TARNEL_TEST_PGHOST"), qEnvironmentVariable("TARNEL_TEST_PGPORT"),
                          TestServer::superuser(), database);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), TestServer::password());
    process.setProcessEnvironment(environment);
    process.start(psqlProgram(), arguments);
    process.waitForFinished(-1);
    QList<double> timings;
    auto matches = QRegularExpression(QStringLiteral("Time: ([0-9.]+) ms"))
                       .globalMatch(QString::fromUtf8(process.readAllStandardOutput()));
    while (matches.hasNext())
        timings.append(matches.next().captured(1).toDouble());
    if (process.exitCode() != 0 || timings.size() != 2) {
        std::fprintf(stderr, "psql failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    return timings.last();
}

QString psqlPage(const QString &table, qint64 offset)
{
    return QStringLiteral("SELECT * FROM \"public\".\"%1\" LIMIT %2 OFFSET %3").arg(table).arg(pageSize).arg(offset);
}

// Runs `action` and waits until the state holds page `page` and the grid
// has then finished a paint; milliseconds since `timer` started, or -1.
double timeUntilPainted(TableDataView &view, int page, QElapsedTimer &timer, const std::function<void()> &action)
{
    TableDataState *state = view.state();
    QEventLoop loop;
    // Held: the state has loaded (it was seen loading) the page asked for.
    bool loading = state->isLoading();
    bool held = false;
    double paintedMs = -1;
    QObject::connect(state, &TableDataState::stateChanged, &loop, [&] {
        loading = loading || state->isLoading();
        held = held
            || (loading && !state->isLoading() && state->currentPage() == page
                && view.grid()->model()->rowCount() > 0);
    });
    PaintWatch watch([&] {
        if (held && paintedMs < 0) {
            paintedMs = timer.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    view.grid()->viewport()->installEventFilter(&watch);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit); // never wait for ever
    action();
    loop.exec();
    view.grid()->viewport()->removeEventFilter(&watch);
    return paintedMs;
}

QPushButton *buttonNamed(QWidget &view, const QString &text)
{
    for (QPushButton *button : view.findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

bool waitLoaded(TableDataState *state)
{
    return QTest::qWaitFor([state] { return !state->isLoading(); }, 600000);
}

struct Figures {
    QList<double> app;
    QList<double> psql;
    QList<double> ratio;
    void add(double appMs, double psqlMs)
    {
        app.append(appMs);
        psql.append(psqlMs);
        ratio.append(psqlMs > 0 ? appMs / psqlMs : 0);
    }
    void print(const char *label) const
    {
        const double a = median(app);
        const double p = median(psql);
        const bool met = a <= std::max(1.5 * p, p + 16);
        std::printf("%-28s %7.1f %17s %7.1f %17s %7.2fx %15s %s\n", label, a, qPrintable(range(app, 1)), p,
                    qPrintable(range(psql, 1)), median(ratio), qPrintable(range(ratio, 2)), met ? "met" : "NOT MET");
        std::fflush(stdout);
    }
};

void printHeader()
{
    std::printf("%-28s %7s %17s %7s %17s %8s %15s %s\n", "case (no sort)", "app ms", "[range]", "psql", "[range]",
                "ratio", "[range]", "goal");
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

    std::printf("Creating a table of %d rows x 20 columns without a key (once)...\n", rowTotal);
    std::fflush(stdout);
    const QString database = TestServer::createDatabase(QStringLiteral("bench_keyless"));
    QStringList columns{QStringLiteral("id bigint")};
    QStringList values{QStringLiteral("g")};
    for (int i = 1; i < 20; ++i) {
        switch (i % 4) {
        case 0: columns << QStringLiteral("c%1 integer").arg(i); values << QStringLiteral("(g * %1) % 100000").arg(i); break;
        case 1: columns << QStringLiteral("c%1 text").arg(i); values << QStringLiteral("'text value ' || g || ' of column %1'").arg(i); break;
        case 2: columns << QStringLiteral("c%1 numeric").arg(i); values << QStringLiteral("g / 7.0"); break;
        default: columns << QStringLiteral("c%1 timestamptz").arg(i); values << QStringLiteral("timestamptz '2024-01-01' + g * interval '1 minute'"); break;
        }
    }
    QElapsedTimer building;
    building.start();
    TestServer::exec(database, QStringLiteral("CREATE TABLE keyless (%1); INSERT INTO keyless SELECT %2 FROM generate_series(1, %3) g;"
                                              "CREATE TABLE scanned (n integer, grp integer, note text);"
                                              "INSERT INTO scanned SELECT g, g % 7, 'note ' || g || repeat('x', 120) FROM generate_series(1, 300000) g;")
                                   .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")))
                                   .arg(rowTotal));
    // The same rows with a key: the open of a keyed table is the reference
    // for what the view itself costs.
    TestServer::exec(database, QStringLiteral("CREATE TABLE keyed AS SELECT * FROM keyless; ALTER TABLE keyed ADD PRIMARY KEY (id)"));
    TestServer::exec(database, QStringLiteral("VACUUM ANALYZE keyed"));
    TestServer::exec(database, QStringLiteral("VACUUM ANALYZE keyless"));
    TestServer::exec(database, QStringLiteral("VACUUM ANALYZE scanned"));
    const QString size = TestServer::query(database, QStringLiteral("SELECT pg_size_pretty(pg_table_size('keyless'))")).value(0);
    std::printf("Built in %.0f s; table size %s.\n", building.nsecsElapsed() / 1e9, qPrintable(size));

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
    const TableSchema keyless = tableNamed(QStringLiteral("keyless"));
    const TableSchema scanned = tableNamed(QStringLiteral("scanned"));
    const TableSchema keyed = tableNamed(QStringLiteral("keyed"));
    const auto namesOf = [](const TableSchema &table) {
        QStringList names;
        for (const ColumnSchema &column : table.columns)
            names << column.name;
        return names;
    };

    const double loadBefore = loadAverage();
    Figures opened, openedKeyed, refreshed, next50, first, last, concurrent;
    {
        // One warm-up open, not counted: the browser and psql both read a
        // table the server has seen.
        TableDataView warm(BrowserContext::fixed(adapter), keyless);
        warm.resize(1200, 800);
        warm.show();
        if (!waitLoaded(warm.state()))
            return 1;
    }
    for (int run = 0; run < runs; ++run) {
        // Opening: the view starts its load when it is made; its signals
        // are delivered once the event loop runs.
        QElapsedTimer timer;
        timer.start();
        auto view = std::make_unique<TableDataView>(BrowserContext::fixed(adapter), keyless);
        const double openMs = timeUntilPainted(*view, 0, timer, [&view] {
            view->resize(1200, 800);
            view->show();
        });
        opened.add(openMs, psqlTiming(database, psqlPage(keyless.name, 0)));
        {
            timer.start();
            TableDataView keyedView(BrowserContext::fixed(adapter), keyed);
            const double keyedMs = timeUntilPainted(keyedView, 0, timer, [&keyedView] {
                keyedView.resize(1200, 800);
                keyedView.show();
            });
            openedKeyed.add(keyedMs, psqlTiming(database, psqlPage(keyed.name, 0)));
        }
        // Each figure is taken before psql runs (arguments may be evaluated
        // in any order).
        timer.start();
        const double refreshMs = timeUntilPainted(*view, 0, timer, [&view] { view->state()->startReload(); });
        refreshed.add(refreshMs, psqlTiming(database, psqlPage(keyless.name, 0)));
        QPushButton *next = buttonNamed(*view, QStringLiteral("Next"));
        if (!next)
            return 1;
        while (view->state()->currentPage() < 48) {
            QTest::mouseClick(next, Qt::LeftButton);
            if (!waitLoaded(view->state()))
                return 1;
        }
        timer.start();
        const double nextMs = timeUntilPainted(*view, 49, timer, [next] { QTest::mouseClick(next, Qt::LeftButton); });
        next50.add(nextMs, psqlTiming(database, psqlPage(keyless.name, 49 * pageSize)));

        timer.start();
        TaskWait::wait(adapter->fetchRows(keyless.name, namesOf(keyless), pageSize + 1, 0, std::nullopt, std::nullopt,
                                          true, {}));
        const double firstMs = timer.nsecsElapsed() / 1e6;
        first.add(firstMs, psqlTiming(database, psqlPage(keyless.name, 0)));

        timer.start();
        const RowPage rows = TaskWait::wait(adapter->fetchRows(keyless.name, namesOf(keyless), pageSize + 1,
                                                               qint64(rowTotal - pageSize), std::nullopt, std::nullopt,
                                                               true, {}));
        const double lastMs = timer.nsecsElapsed() / 1e6;
        if (rows.rowCount() != pageSize)
            std::fprintf(stderr, "last page: %lld rows\n", qlonglong(rows.rowCount()));
        last.add(lastMs, psqlTiming(database, psqlPage(keyless.name, rowTotal - pageSize)));
    }

    // Through the main window, in the table browser.
    Figures clickedFirst, clickedSwitch;
    {
        TestSettings settings;
        TarnelApp tarnel(std::make_shared<MemorySecretStore>(),
                         [](const ConnectionConfig &config) { return std::make_shared<PostgreSQLAdapter>(config); });
        AppState *state = tarnel.appState();
        const QString otherDatabase = QStringLiteral("postgres");
        const ConnectionConfig config = TestServer::config(otherDatabase);
        state->connectionManager()->addConnection(config);
        tarnel.show();
        MainWindow *window = tarnel.window();
        window->resize(1280, 800);
        if (!QTest::qWaitForWindowExposed(window))
            return 1;
        TaskWait::wait(state->connect(config, TestServer::password(), false));
        state->setDetailMode(AppState::DetailMode::tableList);
        TaskWait::wait(state->selectDatabase(database));
        TaskWait::wait(state->selectDatabase(otherDatabase));
        TableListView *area = window->contentView()->detailArea();
        const auto opened = [&](const QString &name) {
            return QTest::qWaitFor(
                [&] {
                    return !state->isLoadingSchema() && state->currentSchema() && state->selectedDatabase() == name;
                },
                60000);
        };
        // The browser lists the database's tables, none chosen yet.
        const auto listed = [&] {
            return QTest::qWaitFor([&] { return area->tableList() && area->tableList()->count() > 0; }, 60000)
                && !area->dataView();
        };
        const auto shown = [&](const QString &name) {
            return QTest::qWaitFor(
                [&] {
                    auto *view = qobject_cast<TableDataView *>(area->dataView());
                    return view && view->state()->table().name == name && !view->state()->isLoading()
                        && view->grid()->model()->rowCount() > 0;
                },
                600000);
        };
        BrowserPaintWatch watch(area, keyless.name);
        qApp->installEventFilter(&watch);
        // A click on the keyless table's row until its first page is painted,
        // then psql reading the same page.
        const auto timeClickOnKeyless = [&](Figures &figures) {
            QTest::qWait(50);
            watch.start();
            if (!WindowClicks::clickTable(window, keyless.name) || !watch.wait())
                return false;
            const double ms = watch.ended();
            figures.add(ms, psqlTiming(database, psqlPage(keyless.name, 0)));
            return true;
        };
        for (int run = 0; run < runs; ++run) {
            // The first table clicked after the database opened.
            if (!WindowClicks::clickDatabase(window, otherDatabase) || !opened(otherDatabase))
                return 1;
            if (!WindowClicks::clickDatabase(window, database) || !opened(database) || !listed())
                return 1;
            if (!timeClickOnKeyless(clickedFirst))
                return 1;

            // From another table.
            if (!WindowClicks::clickTable(window, scanned.name) || !shown(scanned.name))
                return 1;
            if (!timeClickOnKeyless(clickedSwitch))
                return 1;
        }
        qApp->removeEventFilter(&watch);
    }

    // Page 50 of the smaller table while another session's scan of it is
    // held in the middle.
    auto scanner = std::make_shared<PostgreSQLAdapter>(TestServer::config(database));
    TaskWait::wait(scanner->connect(TestServer::password()));
    TaskWait::wait(scanner->execute(QStringLiteral("BEGIN")));
    TaskWait::wait(scanner->execute(QStringLiteral("DECLARE scan NO SCROLL CURSOR FOR SELECT * FROM scanned")));
    TaskWait::wait(scanner->execute(QStringLiteral("MOVE 150000 IN scan")));
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        TaskWait::wait(adapter->fetchRows(scanned.name, namesOf(scanned), pageSize + 1, 49 * pageSize, std::nullopt,
                                          std::nullopt, true, {}));
        const double pageMs = timer.nsecsElapsed() / 1e6;
        concurrent.add(pageMs, psqlTiming(database, psqlPage(scanned.name, 49 * pageSize)));
    }
    TaskWait::wait(scanner->execute(QStringLiteral("ROLLBACK")));
    const double loadAfter = loadAverage();

    printHeader();
    opened.print("open (first page)");
    clickedFirst.print("window: first table click");
    clickedSwitch.print("window: from another table");
    openedKeyed.print("open, same rows with a key");
    refreshed.print("Refresh (first page)");
    next50.print("Next, page 49 to 50");
    first.print("first page (adapter)");
    last.print("last page (adapter)");
    concurrent.print("300k rows, page 50, scanned");
    std::printf("Load average (1 min): %.2f before, %.2f after.\n", loadBefore, loadAfter);
    std::printf("Goal: app <= max(1.5x psql, psql + 16 ms). \"app\": from the action until the grid has painted the\n"
                "page (open: the view made and shown; window: a click on the table's row in the main window's\n"
                "table list; Refresh; a click on Next); the last page and the scanned table are timed through\n"
                "the adapter (the page read the browser issues). psql: \"SELECT * FROM t LIMIT 1000 OFFSET n\"\n"
                "(\\timing, second of two runs on one connection), run after each app run. Medians [min-max];\n"
                "the ratio is that of each run. Build with CMAKE_BUILD_TYPE=Release or RelWithDebInfo.\n");
    return 0;
}
