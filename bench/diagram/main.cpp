// Panning the schema diagram through the real window, on the diagram
// benchmark's catalogue (see Catalogues.h: 2,000 tables of 5–40 columns,
// one of 300 and one of 1,600 columns). The canvas is 1920×1080 points,
// shown in a window at device pixel ratios 1, 1.25 and 2 (QT_SCALE_FACTOR,
// one process per ratio).
//
// Each frame is a wheel event without Ctrl sent to the canvas (a pan by the
// wheel's distance), timed from the event to the end of the canvas's paint
// that shows it. Sweeps: at scales 0.15, 0.5, 1, 2 and 3, with whole-point
// steps of (-7, -3) and fractional steps of (-7⅓, -3⅓) points per frame,
// starting with the 300-column table's header in the middle of the view, and
// down along the 1,600-column table. Each sweep starts on a new canvas and
// never returns where it has been, so every frame shows ground it has not
// drawn before or drawn only as the ring ahead of the motion. Each line shows
// median, p95 and worst frame and the memory held by the canvas's caches
// after the sweep, next to the same-run reference: the same sweep over the
// canvas without tables (background and dot grid only). Zooming is timed by
// bench_zoom.
//
// Usage: bench_diagram [--steps N] [--ratios LIST] [--scales LIST]
//   LIST is comma-separated, e.g. --ratios 1.25 --scales 1,3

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
#include <vector>

namespace {

const QSize frameSize(1920, 1080);

struct Figures {
    double median = 0;
    double p95 = 0;
    double worst = 0;
};

Figures summarise(std::vector<double> times)
{
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    const auto at = [&times](double q) {
        const size_t rank = size_t(std::ceil(q * double(times.size())));
        return times[std::clamp<size_t>(rank, 1, times.size()) - 1];
    };
    return {at(0.5), at(0.95), times.back()};
}

struct Sweep {
    const char *label;
    QPointF start; // offset of the first frame
    QPoint wheel;  // angle delta of each step; 120 units pan by ERCanvasView::wheelNotchDistance
};

// Runs a sweep on a new canvas: the time of each step from the wheel event
// to the end of the paint that shows it, and the canvas's cache afterwards.
std::vector<double> runSweep(FrameClock &clock, ERDiagramViewModel &model, qreal scale, const Sweep &sweep,
                             int steps, qsizetype *cacheBytes = nullptr)
{
    model.zoom(scale / model.scale(), QPointF(0, 0));
    model.setOffset(sweep.start);
    ERCanvasView canvas(&model);
    canvas.resize(frameSize);
    clock.watch(&canvas, {}, {});
    clock.reset();
    canvas.show();
    clock.runFor(3000, [&] { return !clock.paints().empty(); });
    std::vector<double> times;
    const QPointF at(frameSize.width() / 2.0, frameSize.height() / 2.0);
    for (int i = 0; i < steps; ++i) {
        clock.reset();
        const double sent = FrameClock::now();
        QWheelEvent wheel(at, canvas.mapToGlobal(at), QPoint(), sweep.wheel, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&canvas, &wheel);
        clock.runFor(3000, [&] { return !clock.paints().empty(); });
        if (!clock.paints().empty())
            times.push_back(clock.paints().front().end - sent);
    }
    if (cacheBytes)
        *cacheBytes = canvas.cacheBytes();
    clock.watch(nullptr, {}, {});
    return times;
}

std::vector<qreal> parseList(const QString &text)
{
    std::vector<qreal> values;
    for (const QString &part : text.split(QLatin1Char(',')))
        values.push_back(part.toDouble());
    return values;
}

QString option(const QStringList &arguments, const QString &name, const QString &fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
}

int runRatio(FrameClock &clock, int steps, const std::vector<qreal> &scales)
{
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    const QString ratio = QString::fromLatin1(qgetenv("QT_SCALE_FACTOR"));
    std::printf("ratio %s, load %s\n", qPrintable(ratio), qPrintable(loadAverage()));

    ERDiagramViewModel model(Catalogues::mixed(), QUuid::createUuid(), QStringLiteral("bench"));
    ERDiagramViewModel empty(DatabaseSchema{}, QUuid::createUuid(), QStringLiteral("empty"));
    const auto nodeOf = [&model](const QString &name) {
        return *std::find_if(model.nodes().cbegin(), model.nodes().cend(),
                             [&name](const ERNode &node) { return node.tableName == name; });
    };
    const ERNode wide = nodeOf(Catalogues::wideTable);
    const ERNode tall = nodeOf(Catalogues::tallTable);
    const QPointF centre(frameSize.width() / 2.0, frameSize.height() / 2.0);
    for (const qreal scale : scales) {
        const QPointF wideStart = centre - (wide.position + QPointF(ERNode::width / 2, 0)) * scale;
        const QPointF tallStart = centre - (tall.position + QPointF(ERNode::width / 2, 0)) * scale;
        const Sweep sweeps[] = {{"pan, whole-point steps", wideStart, QPoint(-21, -9)},
                                {"pan, fractional steps", wideStart, QPoint(-22, -10)},
                                {"down the 1,600-column card", tallStart, QPoint(-1, -29)}};
        for (const Sweep &sweep : sweeps) {
            // Reference and diagram interleaved, sweep by sweep.
            const Figures reference = summarise(runSweep(clock, empty, scale, sweep, steps));
            qsizetype cache = 0;
            const Figures figures = summarise(runSweep(clock, model, scale, sweep, steps, &cache));
            std::printf("%-27s ratio %-4s scale %-4g | median %6.2f p95 %6.2f worst %6.2f | reference median "
                        "%5.2f p95 %5.2f | p95 %5.1f× ref | cache %6.1f MiB\n",
                        sweep.label, qPrintable(ratio), scale, figures.median, figures.p95, figures.worst,
                        reference.median, reference.p95, figures.p95 / reference.p95,
                        double(cache) / (1024.0 * 1024.0));
            std::fflush(stdout);
        }
    }
    std::printf("load after: %s\n\n", qPrintable(loadAverage()));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString steps = option(arguments, QStringLiteral("--steps"), QStringLiteral("100"));
    const QString scales = option(arguments, QStringLiteral("--scales"), QStringLiteral("0.15,0.5,1,2,3"));
    const QString ratio = option(arguments, QStringLiteral("--ratio"), QString());
    if (!ratio.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_SCALE_FACTOR", ratio.toLatin1());
        FrameClock clock(argc, argv);
        return runRatio(clock, steps.toInt(), parseList(scales));
    }
    std::printf("Panning the diagram through the window: %s frames per sweep, canvas %d×%d points; times in ms "
                "from the wheel event to the end of the paint\n\n",
                qPrintable(steps), frameSize.width(), frameSize.height());
    std::fflush(stdout);
    // One process per ratio: the scale factor is read when the application starts.
    for (const QString &each : option(arguments, QStringLiteral("--ratios"), QStringLiteral("1,1.25,2"))
                                   .split(QLatin1Char(','))) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(arguments.at(0), {QStringLiteral("--ratio"), each, QStringLiteral("--steps"), steps,
                                      QStringLiteral("--scales"), scales});
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return 1;
    }
    return 0;
}
