// Inserting and then updating a 20 MB value through PostgreSQLAdapter,
// against psql sending the same INSERT and UPDATE in the same run, as a
// ratio; and the longest the interface thread went without running its
// event loop during the save (a 1 ms timer's longest gap between ticks).
// Two values: 20 MB of apostrophes (each one doubled in the statement) and
// 20 MB of plain letters.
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
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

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

QString psqlPath()
{
    const QString bundled = qEnvironmentVariable("TARNEL_TEST_PGBIN") + QStringLiteral("/psql");
    return QFile::exists(bundled) ? bundled : QStringLiteral("psql");
}

// Milliseconds psql reports for the INSERT and the UPDATE together, the
// statements read from a file written beforehand.
double psqlSave(const QString &database, const QString &scriptPath)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), TestServer::password());
    process.setProcessEnvironment(environment);
    process.start(psqlPath(), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                               QStringLiteral("-f"), scriptPath,
                               QStringLiteral("host=%1 port=%2 user=%3 dbname=%4 sslmode=disable")
                                   .arg(qEnvironmentVariable("TARNEL_TEST_PGHOST"), qEnvironmentVariable("TARNEL_TEST_PGPORT"),
                                        TestServer::superuser(), database)});
    process.waitForFinished(-1);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    auto matches = QRegularExpression(QStringLiteral("Time: ([0-9.]+) ms")).globalMatch(output);
    double total = 0;
    int count = 0;
    while (matches.hasNext()) {
        total += matches.next().captured(1).toDouble();
        ++count;
    }
    if (process.exitCode() != 0 || count != 2)
        std::fprintf(stderr, "psql failed: %s\n", process.readAllStandardError().constData());
    return total;
}

void measure(const char *label, const QString &value, const QString &database, int runs, const QString &scriptDir)
{
    QString changed = value;
    changed[0] = QLatin1Char('x');

    const QString scriptPath = scriptDir + QStringLiteral("/save.sql");
    {
        QFile script(scriptPath);
        script.open(QIODevice::WriteOnly);
        script.write("\\timing on\n");
        script.write(("INSERT INTO big (id, body) VALUES (1, " + SqlText::quoteLiteral(value) + ");\n").toUtf8());
        script.write(("UPDATE big SET body = " + SqlText::quoteLiteral(changed) + " WHERE id = 1;\n").toUtf8());
    }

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

    QList<double> adapterTimes, psqlTimes, ratios, gaps, idleGaps;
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
        const double psqlMs = psqlSave(database, scriptPath);
        adapterTimes.append(adapterMs);
        psqlTimes.append(psqlMs);
        ratios.append(adapterMs / psqlMs);
    }
    const QStringList check = TestServer::query(database, QStringLiteral("SELECT length(body)::text FROM big"));
    if (check != QStringList{QString::number(value.size())})
        std::fprintf(stderr, "%s: the stored value has the wrong length\n", label);
    TaskWait::wait(adapter->disconnect());

    std::printf("%s (insert + update):\n", label);
    std::printf("  adapter            %s\n", qPrintable(shown(spread(adapterTimes), "ms")));
    std::printf("  psql               %s\n", qPrintable(shown(spread(psqlTimes), "ms")));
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
    QTemporaryDir scripts;

    std::printf("%d runs of each; figures are median [min–max].\n", runs);
    measure("20 MB of apostrophes", QString(valueSize, QLatin1Char('\'')), database, runs, scripts.path());
    QString letters(valueSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < valueSize; ++i)
        letters[i] = QLatin1Char(char('a' + i % 26));
    measure("20 MB of letters", letters, database, runs, scripts.path());
    return 0;
}
