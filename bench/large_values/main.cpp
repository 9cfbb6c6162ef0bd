// Inserting and then updating a 20 MB value through PostgreSQLAdapter,
// against libpq sending the same bound INSERT and UPDATE (PQexecParams)
// right after each run, as a ratio per run; and the longest the interface
// thread went without running its event loop during the save (a 1 ms
// timer's longest gap between ticks). Two values: 20 MB of apostrophes
// (each one doubled by a literal's quoting) and 20 MB of plain letters.
//
//   scripts/with-test-cluster build/bench/large_values/bench_large_values [runs]

#include "database/PostgreSQLAdapter.h"
#include "database/SqlText.h"

#include "TaskWait.h"
#include "TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <libpq-fe.h>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qsizetype valueSize = 20 * 1024 * 1024;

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

QString shown(const Spread &s, const char *unit)
{
    return QStringLiteral("%1 [%2–%3] %4").arg(s.median, 0, 'f', 1).arg(s.min, 0, 'f', 1).arg(s.max, 0, 'f', 1).arg(QLatin1String(unit));
}

// The longest time between two ticks of a 1 ms timer on this thread.
class TickGaps : public QObject {
public:
    TickGaps()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_clock.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// libpq sending the statements the adapter sends, with the same values
// bound to the same placeholders: the INSERT, and the UPDATE inside the
// transaction the adapter wraps a single-row change in.
class Reference {
public:
    explicit Reference(const QString &database)
        : m_conn(TestServer::connectLikeTheApp(database))
    {
    }
    ~Reference() { PQfinish(m_conn); }

    // Milliseconds for the INSERT and the UPDATE; the values are UTF-8 already.
    double save(const QByteArray &value, const QByteArray &changed)
    {
        QElapsedTimer clock;
        clock.start();
        run("INSERT INTO \"public\".\"big\" (\"id\", \"body\")\nVALUES ($1, $2)", {"1", value});
        run("BEGIN", {});
        run("UPDATE \"public\".\"big\"\nSET \"body\" = $1\nWHERE \"id\" = $2", {changed, "1"});
        run("COMMIT", {});
        return clock.nsecsElapsed() / 1e6;
    }

private:
    void run(const char *sql, const QList<QByteArray> &parameters)
    {
        std::vector<const char *> values;
        for (const QByteArray &parameter : parameters)
            values.push_back(parameter.constData());
        PGresult *result = PQexecParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            std::fprintf(stderr, "libpq: %s", PQresultErrorMessage(result));
        PQclear(result);
    }

    PGconn *m_conn = nullptr;
};

void measure(const char *label, const QString &value, const QString &database, int runs)
{
    QString changed = value;
    changed[0] = QLatin1Char('x');
    const QByteArray valueBytes = value.toUtf8();
    const QByteArray changedBytes = changed.toUtf8();
    Reference reference(database);

    auto adapter = std::make_shared<PostgreSQLAdapter>(TestServer::config(database));
    TaskWait::wait(adapter->connect(TestServer::password()));
    const QList<ColumnSchema> columns = TaskWait::wait(adapter->fetchSchema(database)).tables.first().columns;
    const RowValues inserted = {QStringLiteral("1"), value};
    const RowValues updated = {QStringLiteral("1"), changed};

    if (qEnvironmentVariableIsSet("BENCH_BREAKDOWN")) {
        QElapsedTimer clock;
        clock.start();
        const QString insert = QStringLiteral("INSERT INTO big (id, body) VALUES (1, ") + SqlText::quoteLiteral(value) + QLatin1Char(')');
        const double quoting = clock.nsecsElapsed() / 1e6;
        clock.restart();
        const QByteArray bytes = insert.toUtf8();
        const double encoding = clock.nsecsElapsed() / 1e6;
        TestServer::exec(database, QStringLiteral("TRUNCATE big"));
        clock.restart();
        TaskWait::wait(adapter->execute(insert));
        const double executing = clock.nsecsElapsed() / 1e6;
        std::printf("  %s: quoting %.1f ms, UTF-8 %.1f ms, execute() of the INSERT %.1f ms\n", label, quoting, encoding,
                    executing);
    }

    QList<double> adapterTimes, libpqTimes, ratios, gaps, idleGaps;
    TickGaps ticks;
    for (int run = 0; run < runs; ++run) {
        TestServer::exec(database, QStringLiteral("TRUNCATE big"));
        QElapsedTimer clock;
        ticks.start();
        clock.start();
        TaskWait::wait(adapter->insertRow(QStringLiteral("big"), columns, inserted));
        TaskWait::wait(adapter->updateRow(QStringLiteral("big"), columns, inserted, updated));
        const double adapterMs = clock.nsecsElapsed() / 1e6;
        gaps.append(double(ticks.stop()));
        // The same timer with nothing to do for as long: what the machine
        // itself costs the interface thread.
        ticks.start();
        QEventLoop idle;
        QTimer::singleShot(int(adapterMs), &idle, &QEventLoop::quit);
        idle.exec();
        idleGaps.append(double(ticks.stop()));

        TestServer::exec(database, QStringLiteral("TRUNCATE big"));
        const double libpqMs = reference.save(valueBytes, changedBytes);
        adapterTimes.append(adapterMs);
        libpqTimes.append(libpqMs);
        ratios.append(adapterMs / libpqMs);
    }
    const QStringList check = TestServer::query(database, QStringLiteral("SELECT length(body)::text FROM big"));
    if (check != QStringList{QString::number(value.size())})
        std::fprintf(stderr, "%s: the stored value has the wrong length\n", label);
    TaskWait::wait(adapter->disconnect());

    std::printf("%s (insert + update):\n", label);
    std::printf("  adapter            %s\n", qPrintable(shown(spread(adapterTimes), "ms")));
    std::printf("  libpq              %s\n", qPrintable(shown(spread(libpqTimes), "ms")));
    std::printf("  ratio              %s\n", qPrintable(shown(spread(ratios), "x")));
    std::printf("  longest UI gap     %s (idle: %s)\n", qPrintable(shown(spread(gaps), "ms")),
                qPrintable(shown(spread(idleGaps), "ms")));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!TestServer::available()) {
        std::fprintf(stderr, "No test cluster: run this through scripts/with-test-cluster.\n");
        return 2;
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QString database = TestServer::createDatabase(QStringLiteral("bench_large_values"));
    TestServer::exec(database, QStringLiteral("CREATE TABLE big (id integer PRIMARY KEY, body text)"));
    std::printf("%d runs of each, interleaved; figures are median [min–max]; each ratio is one run's. Load average %s.\n",
                runs, qPrintable(loadAverage()));
    measure("20 MB of apostrophes", QString(valueSize, QLatin1Char('\'')), database, runs);
    QString letters(valueSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < valueSize; ++i)
        letters[i] = QLatin1Char(char('a' + i % 26));
    measure("20 MB of letters", letters, database, runs);
    return 0;
}
