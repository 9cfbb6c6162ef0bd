// Times PostgreSQLAdapter::fetchSchema on a catalogue of 2,000 tables x 20
// columns with foreign keys against psql running the same three statements
// on the same server in the same run, and prints the ratios.
//
// Two cases, each compared like with like:
// - cold: the first read on a new connection, which is what a user opening a
//   database waits for (the server loads its catalogue caches for that
//   session). Ours: connect a new adapter, time its first fetchSchema. psql:
//   a new process running the statements once, minus a new process that only
//   connects (its start-up and connect).
// - warm: a second read on the same connection. Ours: the second fetchSchema
//   on that adapter. psql: a new process running the statements twice, minus
//   one running them once.
//
//   scripts/with-test-cluster <build>/bench/schema_fetch/schema_fetch [runs]
//
// Build it with CMAKE_BUILD_TYPE=Release: psql is an optimised program, and
// a Debug build measures the compiler's settings more than the code.
//
// Uses the TARNEL_TEST_* variables of the test cluster; creates the
// database tarnel_bench_catalogue with bench/generate_catalogue.sql when
// it does not exist yet.
#include "database/PostgreSQLAdapter.h"
#include "database/UserFacingError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

const QString benchDatabase = QStringLiteral("tarnel_bench_catalogue");

struct Settings {
    QString host = qEnvironmentVariable("TARNEL_TEST_PGHOST");
    QString port = qEnvironmentVariable("TARNEL_TEST_PGPORT");
    QString user = qEnvironmentVariable("TARNEL_TEST_PGUSER");
    QString password = qEnvironmentVariable("TARNEL_TEST_PGPASSWORD");
    QString psql = qEnvironmentVariable("TARNEL_TEST_PGBIN") + QStringLiteral("/psql");
    int runs = 7;
};

ConnectionConfig configFor(const Settings &s, const QString &database)
{
    ConnectionConfig config;
    config.id = QUuid::createUuid();
    config.host = s.host;
    config.port = s.port.toLongLong();
    config.username = s.user;
    config.database = database;
    config.sslMode = ConnectionConfig::SSLMode::disable;
    return config;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Runs psql on a script file; returns the wall time in milliseconds.
double timePsql(const Settings &s, const QString &scriptPath)
{
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), s.password);
    psql.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    psql.start(s.psql, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                        QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), s.host,
                        QStringLiteral("-p"), s.port, QStringLiteral("-U"), s.user, QStringLiteral("-d"),
                        benchDatabase, QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-f"),
                        scriptPath});
    psql.waitForFinished(-1);
    const double elapsed = clock.nsecsElapsed() / 1e6;
    if (psql.exitCode() != 0)
        throw std::runtime_error("psql failed: " + psql.readAllStandardError().toStdString());
    return elapsed;
}

QCoro::Task<void> prepareCatalogue(Settings s)
{
    auto server = std::make_shared<PostgreSQLAdapter>(configFor(s, QStringLiteral("postgres")));
    co_await server->connect(s.password);
    const QStringList databases = co_await server->listDatabases();
    if (!databases.contains(benchDatabase)) {
        std::printf("creating %s (2,000 tables)...\n", qPrintable(benchDatabase));
        co_await server->execute(QStringLiteral("CREATE DATABASE ") + benchDatabase);
        auto bench = std::make_shared<PostgreSQLAdapter>(configFor(s, benchDatabase));
        co_await bench->connect(s.password);
        QFile generator(QStringLiteral(TARNEL_CATALOGUE_GENERATOR));
        if (!generator.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " TARNEL_CATALOGUE_GENERATOR);
        const QString script = QString::fromUtf8(generator.readAll());
        // The generator holds two statements; the adapter sends one per call.
        const qsizetype split = script.indexOf(QStringLiteral("ANALYZE;"));
        co_await bench->execute(script.left(split).trimmed());
        co_await bench->execute(QStringLiteral("ANALYZE"));
        co_await bench->disconnect();
    }
    co_await server->disconnect();
}

QCoro::Task<void> measure(Settings s)
{
    co_await prepareCatalogue(s);

    // Ours: every run opens a new connection and reads the schema twice.
    QList<double> connectTimes;
    QList<double> coldTimes;
    QList<double> warmTimes;
    DatabaseSchema schema;
    for (int i = 0; i < s.runs; ++i) {
        auto adapter = std::make_shared<PostgreSQLAdapter>(configFor(s, benchDatabase));
        QElapsedTimer clock;
        clock.start();
        co_await adapter->connect(s.password);
        connectTimes.append(clock.nsecsElapsed() / 1e6);
        clock.restart();
        schema = co_await adapter->fetchSchema(benchDatabase);
        coldTimes.append(clock.nsecsElapsed() / 1e6);
        clock.restart();
        schema = co_await adapter->fetchSchema(benchDatabase);
        warmTimes.append(clock.nsecsElapsed() / 1e6);
        co_await adapter->disconnect();
    }

    qsizetype columns = 0;
    qsizetype foreignKeys = 0;
    for (const TableSchema &table : schema.tables) {
        columns += table.columns.size();
        for (const ColumnSchema &column : table.columns)
            foreignKeys += column.foreignKey.has_value();
    }

    QTemporaryFile once;
    QTemporaryFile twice;
    QTemporaryFile empty;
    if (!once.open() || !twice.open() || !empty.open())
        throw std::runtime_error("cannot write temporary files");
    for (const QString &sql : PostgreSQLAdapter::catalogueStatements())
        once.write(sql.toUtf8() + ";\n");
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString &sql : PostgreSQLAdapter::catalogueStatements())
            twice.write(sql.toUtf8() + ";\n");
    }
    once.flush();
    twice.flush();
    timePsql(s, once.fileName()); // warm-up of the server's shared buffers
    QList<double> psqlStart;
    QList<double> psqlOnce;
    QList<double> psqlTwice;
    for (int i = 0; i < s.runs; ++i) {
        psqlStart.append(timePsql(s, empty.fileName()));
        psqlOnce.append(timePsql(s, once.fileName()));
        psqlTwice.append(timePsql(s, twice.fileName()));
    }

    const double psqlCold = std::max(0.001, median(psqlOnce) - median(psqlStart));
    const double psqlWarm = std::max(0.001, median(psqlTwice) - median(psqlOnce));
    const auto range = [](const QList<double> &values) {
        const auto [low, high] = std::minmax_element(values.cbegin(), values.cend());
        return QStringLiteral("[%1-%2]").arg(*low, 0, 'f', 1).arg(*high, 0, 'f', 1);
    };
    std::printf("catalogue: %lld tables, %lld columns, %lld foreign-key columns; medians of %d runs\n",
                qint64(schema.tables.size()), qint64(columns), qint64(foreignKeys), s.runs);
    std::printf("connect (new adapter):                  %8.1f ms %s\n", median(connectTimes),
                qPrintable(range(connectTimes)));
    std::printf("cold: fetchSchema on a new connection:  %8.1f ms %s\n", median(coldTimes),
                qPrintable(range(coldTimes)));
    std::printf("      psql, new process, once - connect: %7.1f ms (once %.1f %s, connect only %.1f %s)\n",
                psqlCold, median(psqlOnce), qPrintable(range(psqlOnce)), median(psqlStart),
                qPrintable(range(psqlStart)));
    std::printf("      ratio:                            %8.2f\n", median(coldTimes) / psqlCold);
    std::printf("warm: fetchSchema, second on the same:  %8.1f ms %s\n", median(warmTimes),
                qPrintable(range(warmTimes)));
    std::printf("      psql, twice - once:               %8.1f ms (twice %.1f %s)\n", psqlWarm,
                median(psqlTwice), qPrintable(range(psqlTwice)));
    std::printf("      ratio:                            %8.2f\n", median(warmTimes) / psqlWarm);
    std::printf("Goal: each ratio at most 1.25, and the cold read under 1000 ms.\n");
}

QCoro::Task<void> runAndQuit(Settings s)
{
    int status = 0;
    try {
        co_await measure(s);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "schema_fetch: %s\n", qPrintable(userFacingDescription(error)));
        status = 1;
    }
    QCoreApplication::exit(status);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Settings settings;
    if (settings.port.isEmpty()) {
        std::fprintf(stderr, "usage: scripts/with-test-cluster %s [runs]\n", argv[0]);
        return 2;
    }
    if (argc > 1)
        settings.runs = std::max(1, QString::fromLocal8Bit(argv[1]).toInt());
    QTimer::singleShot(0, &app, [settings] { runAndQuit(settings); });
    return app.exec();
}
