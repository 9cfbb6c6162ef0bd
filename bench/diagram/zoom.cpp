// Zooming the schema diagram through the real window: Ctrl+wheel notches
// sent to the shown canvas, timed from each wheel event to the end of the
// canvas's paint that shows it, and every frame until the picture is sharp.
//
// Catalogues: "generated", the schema of bench/generate_catalogue.sql (2,000
// tables × 20 columns, 1,999 foreign keys), and "mixed", the diagram
// benchmark's 2,000 tables of 5–40 columns with one of 300 and one of 1,600.
// The canvas is 1920×1080 points and starts fitted to the diagram, as a
// database opens. Cases, each run --runs times (in, then out again):
// - one notch: one wheel notch (120 units) with Ctrl at the middle of the view;
// - spin of ten: ten notches 14.4 ms apart (a spin of 144 ms).
//
// For each case: the wait from a notch to the end of the first paint that
// shows its scale (median and worst over all notches), the frames painted
// while the case ran with their times (the interface thread's busy stretch
// that held each paint: median and worst), the longest the interface thread
// was busy at a time, and the wait from the last notch to the end of the
// paint that shows the picture sharp. The goal is no frame over 33 ms and
// the sharp picture within 150 ms. Zooming has no server side: there is no
// psql reference; the machine's load is printed with each ratio.
//
// Usage: bench_zoom [--runs N] [--ratios LIST]   (default 5 runs; ratios 1,1.25,2)
// Each ratio runs in its own process with QT_SCALE_FACTOR set.

#include "Catalogues.h"
#include "FrameClock.h"

#include "diagram/ERCanvasView.h"
#include "diagram/ERDiagramViewModel.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const QSize canvasSize(1920, 1080);
constexpr double spinInterval = 14.4;

struct Figures {
    double median = 0;
    double worst = 0;
};

Figures summarise(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

void sendNotch(ERCanvasView &canvas, int direction)
{
    const QPointF at(canvas.width() / 2.0, canvas.height() / 2.0);
    QWheelEvent wheel(at, canvas.mapToGlobal(at), QPoint(), QPoint(0, 120 * direction), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&canvas, &wheel);
}

struct Results {
    std::vector<double> notchWaits;
    std::vector<double> frames;
    std::vector<double> stretches;
    std::vector<double> sharpWaits;
    int unsharp = 0;
};

// Sends `notches` notches in `direction`, then handles events until the
// picture is sharp (at most 3 s), and adds what it measured to `results`.
void runCase(FrameClock &clock, ERCanvasView &canvas, int notches, int direction, Results &results)
{
    const auto sharp = [&canvas] { return !canvas.isSharpening() && canvas.tilesInHand() == 0; };
    clock.runFor(3000, sharp);
    clock.runFor(50);
    clock.reset();
    std::vector<double> sent;
    std::vector<double> scales;
    const double begin = FrameClock::now();
    for (int i = 0; i < notches; ++i) {
        clock.runFor(begin + i * spinInterval - FrameClock::now());
        sent.push_back(FrameClock::now());
        sendNotch(canvas, direction);
        scales.push_back(canvas.liveScale());
    }
    const double last = sent.back();
    const double finalScale = scales.back();
    clock.runFor(3000, [&] {
        const auto &paints = clock.paints();
        return !paints.empty() && paints.back().start > last && paints.back().tag == finalScale
               && paints.back().flag && canvas.tilesInHand() == 0;
    });
    const auto &paints = clock.paints();
    for (size_t i = 0; i < sent.size(); ++i) {
        // The first paint after the notch that shows its scale or a later one.
        const auto shown = std::find_if(paints.begin(), paints.end(), [&](const FrameClock::Paint &paint) {
            return paint.start >= sent[i] && (direction > 0 ? paint.tag >= scales[i] : paint.tag <= scales[i]);
        });
        if (shown != paints.end())
            results.notchWaits.push_back(shown->end - sent[i]);
    }
    for (const FrameClock::Stretch &stretch : clock.stretches()) {
        results.stretches.push_back(stretch.end - stretch.start);
        if (stretch.painted)
            results.frames.push_back(stretch.end - stretch.start);
    }
    const auto sharpPaint = std::find_if(paints.begin(), paints.end(), [&](const FrameClock::Paint &paint) {
        return paint.start > last && paint.tag == finalScale && paint.flag;
    });
    if (sharpPaint != paints.end())
        results.sharpWaits.push_back(sharpPaint->end - last);
    else
        ++results.unsharp;
}

void report(const char *catalogue, const char *label, const Results &results)
{
    const Figures notch = summarise(results.notchWaits);
    const Figures frame = summarise(results.frames);
    const Figures stretch = summarise(results.stretches);
    const Figures sharp = summarise(results.sharpWaits);
    std::printf("%-9s %-13s | notch→frame median %6.1f worst %6.1f | %4zu frames: median %5.1f worst %5.1f | "
                "longest busy %5.1f | sharp after last notch median %6.1f worst %6.1f%s\n",
                catalogue, label, notch.median, notch.worst, results.frames.size(), frame.median, frame.worst,
                stretch.worst, sharp.median, sharp.worst,
                results.unsharp ? qPrintable(QStringLiteral(" (%1 runs never sharp)").arg(results.unsharp)) : "");
    std::fflush(stdout);
}

int runRatio(FrameClock &app, int runs)
{
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    std::printf("ratio %s, load %s\n", qgetenv("QT_SCALE_FACTOR").constData(), qPrintable(loadAverage()));
    const struct {
        const char *name;
        DatabaseSchema schema;
    } catalogues[] = {{"generated", Catalogues::generated()}, {"mixed", Catalogues::mixed()}};
    for (const auto &catalogue : catalogues) {
        ERDiagramViewModel model(catalogue.schema, QUuid::createUuid(), QString::fromLatin1(catalogue.name));
        ERCanvasView canvas(&model);
        canvas.resize(canvasSize);
        app.watch(
            &canvas, [&canvas] { return canvas.liveScale(); }, [&canvas] { return !canvas.isSharpening(); });
        canvas.show();
        app.runFor(3000, [&] { return !app.paints().empty(); });
        std::printf("%-9s fitted at scale %.3f, %lld tables, %lld edges\n", catalogue.name, model.scale(),
                    qlonglong(model.nodes().size()), qlonglong(model.edges().size()));
        Results notch;
        Results spin;
        for (int run = 0; run < runs; ++run) {
            runCase(app, canvas, 1, 1, notch);
            runCase(app, canvas, 1, -1, notch);
        }
        report(catalogue.name, "one notch", notch);
        for (int run = 0; run < runs; ++run) {
            runCase(app, canvas, 10, 1, spin);
            runCase(app, canvas, 10, -1, spin);
        }
        report(catalogue.name, "spin of ten", spin);
        app.watch(nullptr, {}, {});
    }
    std::printf("load after: %s\n\n", qPrintable(loadAverage()));
    return 0;
}

QString option(const QStringList &arguments, const QString &name, const QString &fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const int runs = option(arguments, QStringLiteral("--runs"), QStringLiteral("5")).toInt();
    const QString ratio = option(arguments, QStringLiteral("--ratio"), QString());
    if (!ratio.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_SCALE_FACTOR", ratio.toLatin1());
        FrameClock app(argc, argv);
        return runRatio(app, runs);
    }
    // One process per ratio: the scale factor is read when the application starts.
    const QStringList ratios = option(arguments, QStringLiteral("--ratios"), QStringLiteral("1,1.25,2"))
                                   .split(QLatin1Char(','));
    std::printf("Zooming the diagram, canvas %d×%d points, %d runs per case; times in ms\n", canvasSize.width(),
                canvasSize.height(), runs);
    std::fflush(stdout);
    for (const QString &each : ratios) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(arguments.at(0), {QStringLiteral("--ratio"), each, QStringLiteral("--runs"),
                                      QString::number(runs)});
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return 1;
    }
    return 0;
}
