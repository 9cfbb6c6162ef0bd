// Times PostgreSQLAdapter::fetchSchema on a catalogue of 2,000 tables x 20
// columns with foreign keys against psql running the same three statements
// on the same server in the same run, and prints the ratio.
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

    auto adapter = std::make_shared<PostgreSQLAdapter>(configFor(s, benchDatabase));
    co_await adapter->connect(s.password);
    DatabaseSchema schema = co_await adapter->fetchSchema(benchDatabase); // warm-up
    QList<double> adapterTimes;
    for (int i = 0; i < s.runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        schema = co_await adapter->fetchSchema(benchDatabase);
        adapterTimes.append(clock.nsecsElapsed() / 1e6);
    }
    co_await adapter->disconnect();

    qsizetype columns = 0;
    qsizetype foreignKeys = 0;
    for (const TableSchema &table : schema.tables) {
        columns += table.columns.size();
        for (const ColumnSchema &column : table.columns)
            foreignKeys += column.foreignKey.has_value();
    }

    QTemporaryFile statements;
    QTemporaryFile empty;
    if (!statements.open() || !empty.open())
        throw std::runtime_error("cannot write temporary files");
    for (const QString &sql : PostgreSQLAdapter::catalogueStatements())
        statements.write(sql.toUtf8() + ";\n");
    statements.flush();
    timePsql(s, statements.fileName()); // warm-up
    QList<double> psqlTimes;
    QList<double> psqlStartTimes;
    for (int i = 0; i < s.runs; ++i) {
        psqlTimes.append(timePsql(s, statements.fileName()));
        psqlStartTimes.append(timePsql(s, empty.fileName()));
    }

    const double ours = median(adapterTimes);
    const double psqlTotal = median(psqlTimes);
    // psql's own start and connect are not part of the statements' cost.
    const double psqlStatements = std::max(0.001, psqlTotal - median(psqlStartTimes));
    std::printf("catalogue: %lld tables, %lld columns, %lld foreign-key columns\n", qint64(schema.tables.size()),
                qint64(columns), qint64(foreignKeys));
    std::printf("fetchSchema (median of %d):            %8.1f ms\n", s.runs, ours);
    std::printf("psql, same statements (median):        %8.1f ms total, %8.1f ms without start and connect\n",
                psqlTotal, psqlStatements);
    std::printf("ratio fetchSchema / psql statements:   %8.2f  (goal: at most 1.25, and under 1000 ms)\n",
                ours / psqlStatements);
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
