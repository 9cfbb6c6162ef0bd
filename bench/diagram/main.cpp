// Schema diagram benchmark on a catalogue shaped like real schemas: 2,000
// tables of 5 to 40 columns (pseudo-random, fixed seed), each with a foreign
// key to the table before it and one to a pseudo-random table, plus one
// table of 300 and one of 1,600 columns. Frames are 1920×1080 points drawn
// into an image at device pixel ratios 1, 1.25 and 2.
//
// Pan sweeps: at scales 0.15, 0.5, 1, 2 and 3, with whole-point steps of
// (-7, -3) and fractional steps of (-7.3, -3.1) points per frame, starting
// with the 300-column table's header in the middle of the view. Each case
// starts on a new canvas (nothing cached): the first sweep is reported, then
// the same sweep again (second sweep). A tall-card sweep pans down along the
// 1,600-column table. Each line shows median, p95 and worst frame and the
// memory held by the canvas's caches after the case, next to the same-run
// reference: a frame of the empty canvas (background and dot grid only).
//
// Usage: bench_diagram [--steps N] [--dpr LIST] [--scales LIST] [--cpu]
//   LIST is comma-separated, e.g. --dpr 1.25 --scales 1,3
//   --cpu: measure the interface thread's processor time instead of wall
//   time (steadier on a loaded machine; misses work of Qt's helper threads)

#include "diagram/ERCanvasView.h"
#include "diagram/ERDiagramViewModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int tableCount = 2000;
const QSize frameSize(1920, 1080);
const QString wideTable = QStringLiteral("table_1000");  // 300 columns
const QString tallTable = QStringLiteral("table_1001");  // 1,600 columns

QString tableName(int index)
{
    return QStringLiteral("table_%1").arg(index + 1, 4, 10, QLatin1Char('0'));
}

DatabaseSchema catalogue()
{
    static const char *types[] = {"integer", "character varying", "text", "bigint", "boolean",
                                  "timestamp with time zone", "numeric", "jsonb", "double precision", "date"};
    static const char *words[] = {"created_at", "name", "description", "status", "amount", "customer_reference",
                                  "is_active", "updated_by_user", "total", "external_identifier_for_sync"};
    DatabaseSchema schema;
    schema.databaseName = QStringLiteral("bench");
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int t = 0; t < tableCount; ++t) {
        TableSchema table;
        table.name = tableName(t);
        int columns = 5 + int(next() % 36);
        if (table.name == wideTable)
            columns = 300;
        else if (table.name == tallTable)
            columns = 1600;
        table.columns.append({QStringLiteral("id"), QStringLiteral("integer"), true, false, std::nullopt,
                              std::nullopt});
        if (t > 0)
            table.columns.append({QStringLiteral("previous_id"), QStringLiteral("integer"), false, true,
                                  std::nullopt, ForeignKeyRef{tableName(t - 1), QStringLiteral("id")}});
        int target = int(next() % tableCount);
        if (target == t)
            target = (t + 1) % tableCount;
        table.columns.append({QStringLiteral("other_id"), QStringLiteral("bigint"), false, true, std::nullopt,
                              ForeignKeyRef{tableName(target), QStringLiteral("id")}});
        for (int c = int(table.columns.size()); c < columns; ++c)
            table.columns.append({QStringLiteral("%1_%2").arg(QLatin1String(words[next() % 10])).arg(c),
                                  QString::fromLatin1(types[next() % 10]), false, true, std::nullopt,
                                  std::nullopt});
        schema.tables.append(table);
    }
    return schema;
}

struct Figures {
    double median = 0;
    double p95 = 0;
    double worst = 0;
};

Figures summarise(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const auto at = [&times](double q) {
        const size_t rank = size_t(std::ceil(q * double(times.size())));
        return times[std::clamp<size_t>(rank, 1, times.size()) - 1];
    };
    return {at(0.5), at(0.95), times.back()};
}

bool cpuTime = false;

double nowMs()
{
    if (cpuTime) {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
    }
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return double(clock.nsecsElapsed()) / 1e6;
}

double frameMs(ERCanvasView &canvas, QImage &image)
{
    const double start = nowMs();
    QPainter painter(&image);
    canvas.paintCanvas(painter, QRectF(QPointF(0, 0), QSizeF(frameSize)));
    painter.end();
    return nowMs() - start;
}

QImage frameImage(qreal dpr)
{
    QImage image(QSize(int(std::ceil(frameSize.width() * dpr)), int(std::ceil(frameSize.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    return image;
}

std::vector<qreal> parseList(const QStringList &arguments, const QString &option, std::vector<qreal> fallback)
{
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size())
        return fallback;
    std::vector<qreal> values;
    for (const QString &part : arguments.at(at + 1).split(QLatin1Char(',')))
        values.push_back(part.toDouble());
    return values;
}

struct Sweep {
    QPointF start;  // offset of the first frame
    QPointF step;   // added to the offset per frame
};

// Runs a sweep on a new canvas, then the same sweep again.
void runCase(const char *label, ERDiagramViewModel &model, qreal dpr, qreal scale, const Sweep &sweep, int steps,
             const Figures &reference)
{
    model.zoom(scale / model.scale(), QPointF(0, 0));
    auto canvas = std::make_unique<ERCanvasView>(&model);
    canvas->resize(frameSize);
    QImage image = frameImage(dpr);
    Figures sweeps[2];
    for (Figures &figures : sweeps) {
        std::vector<double> times;
        for (int i = 0; i < steps; ++i) {
            model.setOffset(sweep.start + sweep.step * qreal(i));
            times.push_back(frameMs(*canvas, image));
        }
        figures = summarise(times);
    }
    std::printf("%-30s dpr %-4g scale %-4g | first: median %6.2f p95 %6.2f worst %6.2f | second: median %6.2f "
                "p95 %6.2f worst %6.2f | p95 %5.1f× ref | cache %6.1f MiB\n",
                label, dpr, scale, sweeps[0].median, sweeps[0].p95, sweeps[0].worst, sweeps[1].median,
                sweeps[1].p95, sweeps[1].worst, sweeps[0].p95 / reference.p95,
                double(canvas->cacheBytes()) / (1024.0 * 1024.0));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    cpuTime = arguments.contains(QStringLiteral("--cpu"));
    const qsizetype stepsAt = arguments.indexOf(QStringLiteral("--steps"));
    const int steps = stepsAt >= 0 && stepsAt + 1 < arguments.size() ? arguments.at(stepsAt + 1).toInt() : 100;
    const std::vector<qreal> ratios = parseList(arguments, QStringLiteral("--dpr"), {1, 1.25, 2});
    const std::vector<qreal> scales = parseList(arguments, QStringLiteral("--scales"), {0.15, 0.5, 1, 2, 3});

    QTemporaryDir settingsDir;
    QApplication::setOrganizationName(QStringLiteral("TarnelSQLBench"));
    QApplication::setApplicationName(QStringLiteral("TarnelSQLBench"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    const DatabaseSchema schema = catalogue();
    const QUuid connection = QUuid::createUuid();

    // Reference: frames of the same canvas without tables.
    DatabaseSchema empty;
    ERDiagramViewModel emptyModel(empty, connection, QStringLiteral("empty"));
    ERCanvasView emptyCanvas(&emptyModel);
    emptyCanvas.resize(frameSize);
    QImage referenceImage = frameImage(1);
    std::vector<double> referenceTimes;
    for (int i = 0; i < steps; ++i) {
        emptyModel.setOffset(QPointF(-i * 7.3, -i * 3.1));
        referenceTimes.push_back(frameMs(emptyCanvas, referenceImage));
    }
    const Figures reference = summarise(referenceTimes);

    QElapsedTimer timer;
    timer.start();
    ERDiagramViewModel model(schema, connection, QStringLiteral("bench"));
    const double buildMs = double(timer.nsecsElapsed()) / 1e6;

    std::printf("Schema diagram: %d tables of 5-40 columns (one of 300, one of 1,600), %lld edges, frame %d×%d "
                "points, %d frames per sweep\n",
                tableCount, qlonglong(model.edges().size()), frameSize.width(), frameSize.height(), steps);
    std::printf("model build with automatic layout: %.1f ms; frames in %s\n", buildMs,
                cpuTime ? "processor time of the interface thread" : "wall time");
    std::printf("reference frame (empty canvas, dpr 1): median %.2f ms, p95 %.2f ms, worst %.2f ms\n\n",
                reference.median, reference.p95, reference.worst);

    const auto nodeOf = [&model](const QString &name) {
        return *std::find_if(model.nodes().cbegin(), model.nodes().cend(),
                             [&name](const ERNode &node) { return node.tableName == name; });
    };
    const ERNode wide = nodeOf(wideTable);
    const ERNode tall = nodeOf(tallTable);
    const QPointF centre(frameSize.width() / 2.0, frameSize.height() / 2.0);
    for (const qreal dpr : ratios) {
        for (const qreal scale : scales) {
            // The wide table's header in the middle of the view at the start.
            const QPointF start = centre - (wide.position + QPointF(ERNode::width / 2, 0)) * scale;
            runCase("pan, whole-point steps", model, dpr, scale, {start, QPointF(-7, -3)}, steps, reference);
            runCase("pan, fractional steps", model, dpr, scale, {start, QPointF(-7.3, -3.1)}, steps, reference);
        }
        for (const qreal scale : scales) {
            const QPointF start = centre - (tall.position + QPointF(ERNode::width / 2, 0)) * scale;
            runCase("down the 1,600-column card", model, dpr, scale, {start, QPointF(-0.3, -9.7)}, steps,
                    reference);
        }
    }
    return 0;
}
