// Schema diagram benchmark: 2,000 tables × 20 columns, each table after the
// first with a foreign key to the one before it (1,999 edges), as the
// catalogue generator builds them. Prints model build and automatic layout
// time, the first full frame at 1920×1080, and pan and zoom frame times
// (median and 95th percentile over sweeps of 300 steps), each next to the
// same-run reference of a frame of the empty canvas (background and dot
// grid only) as a ratio.
//
// Usage: bench_diagram [--random-references]
//   --random-references: each foreign key points at a pseudo-random earlier
//   table instead of the previous one (long edges across the whole diagram).

#include "diagram/ERCanvasView.h"
#include "diagram/ERDiagramViewModel.h"
#include "diagram/ERNodeView.h"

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
#include <functional>
#include <vector>

namespace {

constexpr int tableCount = 2000;
constexpr int columnCount = 20;
constexpr int sweepSteps = 300;
const QSize frameSize(1920, 1080);

DatabaseSchema catalogue(bool randomReferences)
{
    static const char *types[] = {"integer", "character varying", "text", "bigint", "boolean",
                                  "timestamp with time zone", "numeric", "jsonb", "double precision", "date"};
    DatabaseSchema schema;
    schema.databaseName = QStringLiteral("bench");
    quint32 seed = 12345;
    for (int t = 0; t < tableCount; ++t) {
        TableSchema table;
        table.name = QStringLiteral("table_%1").arg(t + 1, 4, 10, QLatin1Char('0'));
        ColumnSchema id{QStringLiteral("id"), QStringLiteral("integer"), true, false, std::nullopt, std::nullopt};
        table.columns.append(id);
        if (t > 0) {
            int target = t - 1;
            if (randomReferences) {
                seed = seed * 1664525u + 1013904223u;
                target = int(seed % quint32(t));
            }
            table.columns.append({QStringLiteral("ref_id"), QStringLiteral("integer"), false, true, std::nullopt,
                                  ForeignKeyRef{QStringLiteral("table_%1").arg(target + 1, 4, 10, QLatin1Char('0')),
                                                QStringLiteral("id")}});
        }
        for (int c = int(table.columns.size()); c < columnCount; ++c)
            table.columns.append({QStringLiteral("column_%1").arg(c), QString::fromLatin1(types[c % 10]), false,
                                  true, std::nullopt, std::nullopt});
        schema.tables.append(table);
    }
    return schema;
}

struct Figures {
    double median = 0;
    double p95 = 0;
};

Figures summarise(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const auto at = [&times](double q) { return times[std::min(times.size() - 1, size_t(q * double(times.size())))]; };
    return {at(0.5), at(0.95)};
}

double frameMs(ERCanvasView &canvas, QImage &image)
{
    QElapsedTimer timer;
    timer.start();
    QPainter painter(&image);
    canvas.paintCanvas(painter, QRectF(QPointF(0, 0), QSizeF(frameSize)));
    painter.end();
    return double(timer.nsecsElapsed()) / 1e6;
}

void printRow(const char *what, double ms, double reference)
{
    std::printf("%-44s %9.2f ms   %7.1f× reference\n", what, ms, ms / reference);
}

void printSweep(const char *what, const Figures &f, const Figures &reference)
{
    std::printf("%-44s median %7.2f ms (%5.1f×)   p95 %7.2f ms (%5.1f×)\n", what, f.median,
                f.median / reference.median, f.p95, f.p95 / reference.p95);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool randomReferences = app.arguments().contains(QStringLiteral("--random-references"));
    QTemporaryDir settingsDir;
    QApplication::setOrganizationName(QStringLiteral("TarnelSQLBench"));
    QApplication::setApplicationName(QStringLiteral("TarnelSQLBench"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    const DatabaseSchema schema = catalogue(randomReferences);
    const QUuid connection = QUuid::createUuid();

    // Reference: a frame of the same canvas without tables.
    DatabaseSchema empty;
    ERDiagramViewModel emptyModel(empty, connection, QStringLiteral("empty"));
    ERCanvasView emptyCanvas(&emptyModel);
    emptyCanvas.resize(frameSize);
    QImage image(frameSize, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> referenceTimes;
    for (int i = 0; i < sweepSteps; ++i) {
        emptyModel.setOffset(QPointF(-i * 7.3, -i * 3.1));
        referenceTimes.push_back(frameMs(emptyCanvas, image));
    }
    const Figures reference = summarise(referenceTimes);

    QElapsedTimer timer;
    timer.start();
    ERDiagramViewModel model(schema, connection, QStringLiteral("bench"));
    const double buildMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    model.autoLayout();
    const double layoutMs = double(timer.nsecsElapsed()) / 1e6;

    ERCanvasView canvas(&model);
    canvas.resize(frameSize);
    canvas.show(); // the first known size fits the diagram
    const double firstFrame = frameMs(canvas, image);

    std::printf("Schema diagram, %d tables × %d columns, %lld edges (%s), frame %d×%d\n", tableCount,
                columnCount, qlonglong(model.edges().size()),
                randomReferences ? "random earlier targets" : "each table to the one before", frameSize.width(),
                frameSize.height());
    std::printf("reference frame (empty canvas): median %.2f ms, p95 %.2f ms\n", reference.median,
                reference.p95);
    std::printf("pan sweeps move (-7.3, -3.1) points per frame; the zoom sweep steps by a constant factor\n\n");
    printRow("model build (edges, layout, store)", buildMs, reference.median);
    printRow("automatic layout (grid, store, fit)", layoutMs, reference.median);
    printRow("first full frame after fit", firstFrame, reference.median);
    std::printf("  (fitted scale %.3f)\n", model.scale());

    const auto panSweep = [&](qreal scale) {
        model.zoom(scale / model.scale(), QPointF(0, 0));
        model.setOffset(QPointF(0, 0));
        std::vector<double> times;
        for (int i = 0; i < sweepSteps; ++i) {
            model.setOffset(QPointF(-i * 7.3, -i * 3.1));
            times.push_back(frameMs(canvas, image));
        }
        return summarise(times);
    };
    for (const qreal scale : {0.15, 0.3, 0.5, 0.75, 1.0, 2.0, 3.0}) {
        const QByteArray label = QStringLiteral("pan sweep at scale %1").arg(scale).toUtf8();
        printSweep(label.constData(), panSweep(scale), reference);
    }

    // Zoom sweep: from the smallest to the largest scale about the centre, and back.
    model.zoom(0.01, QPointF(0, 0));
    model.setOffset(QPointF(0, 0));
    std::vector<double> zoomTimes;
    std::vector<double> bandTimes[3]; // below readable text, text up to 1, above 1
    const qreal stepFactor = std::pow(ERDiagramViewModel::maxScale / ERDiagramViewModel::minScale,
                                      1.0 / (sweepSteps / 2));
    for (int i = 0; i < sweepSteps; ++i) {
        model.zoom(i < sweepSteps / 2 ? stepFactor : 1 / stepFactor, QPointF(960, 540));
        const double ms = frameMs(canvas, image);
        zoomTimes.push_back(ms);
        const qreal s = model.scale();
        bandTimes[!ERNodeView::showsText(s) ? 0 : s <= 1 ? 1 : 2].push_back(ms);
    }
    printSweep("zoom sweep 0.15 → 3.0 → 0.15", summarise(zoomTimes), reference);
    printSweep("  of which scales without text (below 5/11)", summarise(bandTimes[0]), reference);
    printSweep("  of which scales with text up to 1", summarise(bandTimes[1]), reference);
    printSweep("  of which scales above 1", summarise(bandTimes[2]), reference);
    return 0;
}
