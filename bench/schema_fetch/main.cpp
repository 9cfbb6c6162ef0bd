// What a user waits for when a database opens in diagram mode, through the
// real main window, next to libpq doing the same catalogue work in the same
// run, run by run:
// - open: a click on the database in the sidebar (another database being
//   open) until the first paint of the new diagram has ended. libpq (in a
//   process of its own): a new connection with the adapter's parameters,
//   then the catalogue statements read to their end.
// - refresh: the schema read again on the open connection (what the
//   create-table sheet and a dropped table do) until the first paint of the
//   rebuilt diagram has ended. libpq: the catalogue statements on an open
//   connection.
// Each run times ours, then libpq, and prints the ratio; the summary gives
// the median and range of the ratios and the machine's load. Without
// QT_SCALE_FACTOR set it runs itself at pixel ratios 1 and 2.
//
//   scripts/with-test-cluster build/bench/schema_fetch/schema_fetch [runs]
//
// Build it with CMAKE_BUILD_TYPE=Release or RelWithDebInfo. Creates the
// database tarnel_bench_catalogue (2,000 tables x 20 columns with foreign
// keys, bench/generate_catalogue.sql) when it does not exist yet.
#include "app/MainWindow.h"
#include "app/TarnelApp.h"
#include "database/AppState.h"
#include "database/ConnectionManager.h"
#include "database/MemorySecretStore.h"
#include "database/PostgreSQLAdapter.h"
#include "diagram/ERCanvasView.h"
#include "diagram/ERDiagramViewModel.h"

#include "EventLoopWaiter.h"
#include "TaskWait.h"
#include "TestServer.h"
#include "TestSettings.h"
#include "WindowClicks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString benchDatabase = QStringLiteral("tarnel_bench_catalogue");
const QString otherDatabase = QStringLiteral("postgres");

struct Spread {
    double median = 0, min = 0, max = 0;
};

Spread spread(QList<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return {};
    return {values.at(values.size() / 2), values.first(), values.last()};
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

void prepareCatalogue()
{
    if (TestServer::query(QStringLiteral("postgres"),
                          QStringLiteral("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(benchDatabase))
            .isEmpty()) {
        std::printf("creating %s (2,000 tables)...\n", qPrintable(benchDatabase));
        std::fflush(stdout);
        TestServer::exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE ") + benchDatabase);
        QFile generator(QStringLiteral(TARNEL_CATALOGUE_GENERATOR));
        if (!generator.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " TARNEL_CATALOGUE_GENERATOR);
        TestServer::exec(benchDatabase, QString::fromUtf8(generator.readAll()));
    }
}

// libpq with the parameters the adapter's session connects with.
class Reference {
public:
    PGconn *connect(const QString &database) const
    {
        return TestServer::connectLikeTheApp(database);
    }

    // Every catalogue statement, each read to its end, as the adapter does.
    void readCatalogue(PGconn *conn) const
    {
        for (const QByteArray &sql : m_statements) {
            PGresult *result = PQexec(conn, sql.constData());
            if (PQresultStatus(result) != PGRES_TUPLES_OK)
                throw std::runtime_error(std::string("libpq: ") + PQresultErrorMessage(result));
            PQclear(result);
        }
    }

    double open() const
    {
        QElapsedTimer clock;
        clock.start();
        PGconn *conn = connect(benchDatabase);
        readCatalogue(conn);
        const double elapsed = clock.nsecsElapsed() / 1e6;
        PQfinish(conn);
        return elapsed;
    }

    double refresh(PGconn *conn) const
    {
        QElapsedTimer clock;
        clock.start();
        readCatalogue(conn);
        return clock.nsecsElapsed() / 1e6;
    }

private:
    QList<QByteArray> m_statements = [] {
        QList<QByteArray> statements;
        for (const QString &sql : PostgreSQLAdapter::catalogueStatements())
            statements.append(sql.toUtf8());
        return statements;
    }();
};

// The reference runs in a process of its own (this program with
// --reference), so that nothing this process set up (its allocator's
// settings, its threads) slows or speeds it; it answers "open" and
// "refresh" on its standard input with the milliseconds taken.
int serveReference()
{
    const Reference reference;
    PGconn *warm = reference.connect(benchDatabase);
    reference.readCatalogue(warm);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        const QByteArray command = QByteArray(line).trimmed();
        const double elapsed = command == "open" ? reference.open() : reference.refresh(warm);
        std::printf("%.3f\n", elapsed);
        std::fflush(stdout);
    }
    PQfinish(warm);
    return 0;
}

class RemoteReference {
public:
    explicit RemoteReference(const QString &program)
    {
        m_process.start(program, {QStringLiteral("--reference")});
        if (!m_process.waitForStarted(10000))
            throw std::runtime_error("cannot start the reference process");
    }
    ~RemoteReference()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(10000);
    }
    double ask(const char *command)
    {
        m_process.write(QByteArray(command) + '\n');
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60000))
                throw std::runtime_error("the reference process did not answer");
        }
        return m_process.readLine().trimmed().toDouble();
    }

private:
    QProcess m_process;
};

// Notes the end of the first paint of a diagram canvas that did not exist
// when start() was called: a queued call runs once the paint (and the
// window's flush) has returned to the event loop.
class PaintWatch : public QObject {
public:
    void start()
    {
        m_before.clear();
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *canvas = qobject_cast<ERCanvasView *>(widget))
                m_before.append(canvas);
        }
        m_painted = false;
        m_ended = -1;
        m_waiter.reset();
        m_clock.start();
    }
    // Milliseconds from start() to the end of the paint, or -1.
    double ended() const { return m_ended; }
    // Runs the event loop until the paint has ended; false after a minute.
    bool wait() { return m_waiter.wait(60000); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted && m_clock.isValid()) {
            auto *canvas = qobject_cast<ERCanvasView *>(watched);
            if (canvas && !isOld(canvas)) {
                m_painted = true;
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
    bool isOld(ERCanvasView *canvas) const
    {
        return std::any_of(m_before.cbegin(), m_before.cend(),
                           [canvas](const QPointer<ERCanvasView> &old) { return old == canvas; });
    }

    QList<QPointer<ERCanvasView>> m_before;
    QElapsedTimer m_clock;
    bool m_painted = false;
    double m_ended = -1;
    EventLoopWaiter m_waiter;
};

bool settled(AppState *state, const QString &database)
{
    return QTest::qWaitFor(
        [&] { return !state->isLoadingSchema() && state->currentSchema() && state->selectedDatabase() == database; },
        60000);
}

void printCase(const char *what, const QList<double> &ours, const QList<double> &reference,
               const QList<double> &ratios)
{
    const Spread o = spread(ours), r = spread(reference), q = spread(ratios);
    std::printf("%-8s ours %7.1f [%6.1f-%6.1f] ms   libpq %6.1f [%5.1f-%5.1f] ms   ratio %.2f [%.2f-%.2f]\n", what,
                o.median, o.min, o.max, r.median, r.min, r.max, q.median, q.min, q.max);
}

int measure(int runs)
{
    prepareCatalogue();
    TestSettings settings;
    TarnelApp app(std::make_shared<MemorySecretStore>(),
                  [](const ConnectionConfig &config) { return std::make_shared<PostgreSQLAdapter>(config); });
    AppState *state = app.appState();
    const ConnectionConfig config = TestServer::config(otherDatabase);
    state->connectionManager()->addConnection(config);
    app.show();
    MainWindow *window = app.window();
    window->resize(1280, 800);
    if (!QTest::qWaitForWindowExposed(window))
        return 1;
    // Both databases once, so that each has its row in the sidebar and the
    // catalogue has its stored layout, as on every later open.
    TaskWait::wait(state->connect(config, TestServer::password(), false));
    TaskWait::wait(state->selectDatabase(benchDatabase));
    TaskWait::wait(state->selectDatabase(otherDatabase));
    if (!settled(state, otherDatabase))
        return 1;

    PaintWatch watch;
    qApp->installEventFilter(&watch);
    RemoteReference reference(QCoreApplication::applicationFilePath());

    QList<double> openOurs, openReference, openRatios, refreshOurs, refreshReference, refreshRatios;
    for (int run = 0; run < runs; ++run) {
        if (!WindowClicks::clickDatabase(window, otherDatabase) || !settled(state, otherDatabase))
            return 1;
        QTest::qWait(50);
        watch.start();
        if (!WindowClicks::clickDatabase(window, benchDatabase))
            return 1;
        if (!watch.wait() || !settled(state, benchDatabase))
            return 1;
        const double open = watch.ended();
        const double openFloor = reference.ask("open");
        openOurs.append(open);
        openReference.append(openFloor);
        openRatios.append(open / openFloor);

        QTest::qWait(50);
        watch.start();
        state->loadSchema();
        if (!watch.wait() || !settled(state, benchDatabase))
            return 1;
        const double refresh = watch.ended();
        const double refreshFloor = reference.ask("refresh");
        refreshOurs.append(refresh);
        refreshReference.append(refreshFloor);
        refreshRatios.append(refresh / refreshFloor);
        std::printf("run %2d: open %6.1f / %6.1f ms = %.2f   refresh %6.1f / %6.1f ms = %.2f\n", run + 1, open,
                    openFloor, open / openFloor, refresh, refreshFloor, refresh / refreshFloor);
        std::fflush(stdout);
    }

    const qsizetype tables = state->currentSchema() ? state->currentSchema()->tables.size() : 0;
    std::printf("pixel ratio %.2f, %lld tables, window %dx%d, %d runs, load average %s\n",
                window->devicePixelRatioF(), qint64(tables), window->width(), window->height(), runs,
                qPrintable(loadAverage()));
    printCase("open", openOurs, openReference, openRatios);
    printCase("refresh", refreshOurs, refreshReference, refreshRatios);
    std::printf("Median [min-max]; each ratio is one run's ours / libpq. Goal: ratio at most 1.5.\n\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--reference") {
        try {
            return serveReference();
        } catch (const std::exception &error) {
            std::fprintf(stderr, "schema_fetch reference: %s\n", error.what());
            return 1;
        }
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {
        // One process per pixel ratio: the factor is read at start-up.
        int status = 0;
        for (const char *factor : {"1", "2"}) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(factor));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QString::fromLocal8Bit(argv[0]), {QString::number(runs)});
            child.waitForFinished(-1);
            status = std::max(status, child.exitCode());
        }
        return status;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (!TestServer::available()) {
        std::fprintf(stderr, "usage: scripts/with-test-cluster %s [runs]\n", argv[0]);
        return 2;
    }
    try {
        return measure(runs);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "schema_fetch: %s\n", error.what());
        return 1;
    }
}
