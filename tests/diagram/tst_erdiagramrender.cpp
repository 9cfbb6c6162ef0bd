#include "diagram/CanvasGridBackground.h"
#include "diagram/ERCanvasView.h"
#include "diagram/ERDiagramViewModel.h"
#include "diagram/EREdgeLayer.h"
#include "diagram/ERNode.h"
#include "diagram/ERNodeView.h"
#include "diagram/ERRowIndex.h"
#include "diagram/ERScene.h"
#include "diagram/ERSceneTiles.h"

#include "TestSettings.h"
#include "ui/ThemeColors.h"

#include <QElapsedTimer>
#include <QImage>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QSettings>
#include <QTest>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

const QUuid connectionId("{8a3e1f20-5d4c-4b6a-9e8f-7a6b5c4d3e2f}");

// "source" (id, ref → target.<referenced>) at (20, 100) and "target" (id) at
// (700, 126): the edge leaves source row 1 and enters target row 0 at the
// same height, so it is a straight horizontal dashed line from x 260 to 700.
DatabaseSchema schema(const QString &referenced)
{
    const auto column = [](const QString &name, std::optional<ForeignKeyRef> key = std::nullopt) {
        return ColumnSchema{name, QStringLiteral("integer"), false, true, std::nullopt, key};
    };
    TableSchema source{QStringLiteral("source"),
                       {column(QStringLiteral("id")),
                        column(QStringLiteral("ref"), ForeignKeyRef{QStringLiteral("target"), referenced})}};
    TableSchema target{QStringLiteral("target"), {column(QStringLiteral("id"))}};
    return DatabaseSchema{QStringLiteral("render"), {source, target}};
}

QImage render(const QString &referenced, qreal targetX = 700)
{
    QSettings settings;
    settings.setValue(ERDiagramViewModel::layoutKeyFor(connectionId, QStringLiteral("render")),
                      QVariantMap{{"source", QVariantMap{{"x", 20.0}, {"y", 100.0}}},
                                  {"target", QVariantMap{{"x", targetX}, {"y", 126.0}}}});
    settings.sync();
    ERDiagramViewModel model(schema(referenced), connectionId, QStringLiteral("render"));
    // Half a pixel down: the 1.5-point line centred on y 177.5 covers pixel row 177 fully.
    model.setOffset(QPointF(0, 0.5));
    ERCanvasView canvas(&model);
    canvas.resize(1000, 400);
    return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool near(QColor actual, QColor expected, int tolerance = 3)
{
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
           && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

QColor over(QColor top, qreal alpha, QColor bottom)
{
    return QColor::fromRgbF(float(top.redF() * alpha + bottom.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + bottom.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + bottom.blueF() * (1 - alpha)));
}

QString describe(QColor c)
{
    return c.name();
}

// Whether any pixel of `area` (device pixels) differs from `background`.
bool inked(const QImage &image, const QRect &area, QColor background)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!near(image.pixelColor(x, y), background, 6))
                return true;
        }
    }
    return false;
}

// A table of `columns` columns with long names and a long type name.
TableSchema wideTable(const QString &name, int columns)
{
    TableSchema table{name, {}};
    for (int i = 0; i < columns; ++i)
        table.columns.append({QStringLiteral("customer_ref_%1").arg(i), QStringLiteral("character varying"),
                              false, true, std::nullopt, std::nullopt});
    return table;
}

// How far a pixel lies from the canvas background towards the accent.
qreal accentShare(QColor pixel)
{
    const QColor background = ThemeColors::canvasBackground();
    const QColor accent = ThemeColors::accent();
    return (pixel.blueF() - background.blueF()) / (accent.blueF() - background.blueF());
}

// Pixel row 177 from x `from` to `to` shows the dashed edge that starts at
// x 260: 4 on, 4 off. An "on" pixel is the accent at the line's opacity
// (0.55, give or take the rasteriser's coverage of the 1.5-point line); an
// "off" pixel is the bare background.
void verifyDashes(const QImage &image, int from, int to)
{
    const QColor background = ThemeColors::canvasBackground();
    const QColor accent = ThemeColors::accent();
    for (int x = from; x < to; ++x) {
        const bool on = (x - 260) % 8 < 4;
        const QColor pixel = image.pixelColor(x, 177);
        const qreal share = accentShare(pixel);
        QVERIFY2(on ? share > 0.45 && share < 0.6 : near(pixel, background),
                 qPrintable(QStringLiteral("x %1: %2 (accent share %3), %4 expected")
                                .arg(x)
                                .arg(describe(pixel))
                                .arg(share)
                                .arg(on ? QStringLiteral("dash") : QStringLiteral("gap"))));
        QVERIFY(near(pixel, over(accent, share, background)));
    }
}

// `count` tables of five columns, each referencing the table before it.
DatabaseSchema chain(int count)
{
    DatabaseSchema schema{QStringLiteral("chain"), {}};
    for (int t = 0; t < count; ++t) {
        TableSchema table{QStringLiteral("t%1").arg(t), {}};
        table.columns.append({QStringLiteral("id"), QStringLiteral("integer"), true, false, std::nullopt,
                              std::nullopt});
        std::optional<ForeignKeyRef> before;
        if (t > 0)
            before = ForeignKeyRef{QStringLiteral("t%1").arg(t - 1), QStringLiteral("id")};
        table.columns.append({QStringLiteral("before_id"), QStringLiteral("bigint"), false, true, std::nullopt,
                              before});
        for (int c = 2; c < 5; ++c)
            table.columns.append({QStringLiteral("column_%1").arg(c), QStringLiteral("character varying"), false,
                                  true, std::nullopt, std::nullopt});
        schema.tables.append(table);
    }
    return schema;
}

const QSize chainView(800, 600);

// One frame of the canvas at a pixel ratio, through its tiles.
QImage frame(ERCanvasView &canvas, qreal dpr)
{
    QImage image(QSize(int(std::ceil(chainView.width() * dpr)), int(std::ceil(chainView.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    canvas.paintCanvas(painter, QRectF(QPointF(0, 0), QSizeF(chainView)));
    return image;
}

// Frames, with the workers' tiles arriving in between, until one is sharp.
QImage sharpFrame(ERCanvasView &canvas, qreal dpr)
{
    QImage image = frame(canvas, dpr);
    QElapsedTimer waited;
    waited.start();
    while (canvas.isSharpening() && waited.elapsed() < 20000) {
        QTest::qWait(5);
        image = frame(canvas, dpr);
    }
    return image;
}

// The whole view drawn directly at the canvas's live scale and offset.
QImage directFrame(ERCanvasView &canvas, qreal dpr)
{
    QImage image(QSize(int(std::ceil(chainView.width() * dpr)), int(std::ceil(chainView.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    canvas.paintScene(painter, canvas.liveScale(), canvas.liveOffset(), QRectF(QPointF(0, 0), QSizeF(chainView)));
    return image;
}

// Pixels that differ by more than `tolerance` in any channel.
int differing(const QImage &a, const QImage &b, int tolerance)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) > tolerance || qAbs(qGreen(p) - qGreen(q)) > tolerance
                || qAbs(qBlue(p) - qBlue(q)) > tolerance)
                ++count;
        }
    }
    return count;
}

// Frames of `tiles` over the chain's view: the first one, then one panned by
// `pan`; the last is returned.
QImage tileFrames(ERSceneTiles &tiles, qreal dpr, qreal scale, QPointF offset, QPointF pan,
                  const ERSceneTiles::Renderer &render)
{
    QImage image(QSize(int(std::ceil(chainView.width() * dpr)), int(std::ceil(chainView.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    const QRectF view(QPointF(0, 0), QSizeF(chainView));
    tiles.setView(view);
    for (const QPointF at : {offset, offset + pan}) {
        QPainter painter(&image);
        tiles.draw(painter, view, scale, at, render);
    }
    return image;
}

// Runs the jobs on four threads at once, each from the last job backwards.
void runOnThreads(const std::vector<std::function<void()>> &jobs)
{
    std::atomic<qsizetype> next{qsizetype(jobs.size()) - 1};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (qsizetype job; (job = next--) >= 0;)
                jobs[size_t(job)]();
        });
    }
    for (std::thread &thread : threads)
        thread.join();
}

enum class ZoomBy { wheelIn, wheelOut, pinch, button };

void zoomBy(ERCanvasView &canvas, ZoomBy how)
{
    const QPointF at(300, 200);
    switch (how) {
    case ZoomBy::wheelIn:
    case ZoomBy::wheelOut: {
        QWheelEvent wheel(at, canvas.mapToGlobal(at), QPoint(), QPoint(0, how == ZoomBy::wheelIn ? 120 : -120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&canvas, &wheel);
        break;
    }
    case ZoomBy::pinch:
        for (const auto &[type, value] : {std::pair{Qt::BeginNativeGesture, 0.0}, {Qt::ZoomNativeGesture, 0.3}}) {
            QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                      canvas.mapToGlobal(at), value, QPointF(), 0);
            QCoreApplication::sendEvent(&canvas, &event);
        }
        break;
    case ZoomBy::button:
        canvas.zoomFromCenter(0.8);
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(ZoomBy)
using RowExtents = std::vector<std::pair<qreal, qreal>>;
Q_DECLARE_METATYPE(RowExtents)
Q_DECLARE_METATYPE(std::vector<int>)

class TestERDiagramRender : public QObject {
    Q_OBJECT

private slots:
    void cardEdgeAndDots();
    void edgeToFarCardIsDashedInView();
    void cardTextAtEveryScale_data();
    void cardTextAtEveryScale();
    void largeCardsStayWithinMemory();
    void draggedCardLeavesNoTrace();
    void edgeControlPoints_data();
    void edgeControlPoints();
    void edgesUnderCardsAreLeftOut_data();
    void edgesUnderCardsAreLeftOut();
    void rowIndexFindsWhatReachesTheRows_data();
    void rowIndexFindsWhatReachesTheRows();
    void dotGrid_data();
    void dotGrid();
    void dotGridHasNoSeams_data();
    void dotGridHasNoSeams();
    void zoomStandsInThenSharpens_data();
    void zoomStandsInThenSharpens();
    void canvasGoesWhileTilesAreDrawn();
    void tilesDrawnInParallelMatchSerial_data();
    void tilesDrawnInParallelMatchSerial();

private:
    TestSettings m_settings;
};

void TestERDiagramRender::cardEdgeAndDots()
{
    const QImage image = render(QStringLiteral("id"));
    const QImage withoutEdge = render(QStringLiteral("missing")); // the edge finds no column
    QCOMPARE(image.size(), QSize(1000, 400));
    const QColor background = ThemeColors::canvasBackground();
    const QColor accent = ThemeColors::accent();
    const int row = 177;

    // Card body: the middle of the source card's first row, away from its texts.
    QVERIFY2(near(image.pixelColor(140, 151), ThemeColors::cardBackground(), 1),
             qPrintable(describe(image.pixelColor(140, 151))));

    // Dash pattern: 4 on, 4 off from the start at x 260, clear of both cards'
    // shadows. An "on" pixel is the accent at the line's opacity (0.55, give
    // or take the rasteriser's coverage of the 1.5-point line); an "off"
    // pixel is the bare background.
    verifyDashes(image, 300, 660);
    if (QTest::currentTestFailed())
        return;
    // The line is 1.5 points wide: rows beyond its reach are untouched.
    QVERIFY(accentShare(image.pixelColor(301, row - 1)) < 0.3);
    QVERIFY(near(image.pixelColor(301, row + 2), background));
    QVERIFY(near(image.pixelColor(301, row - 2), background));

    // End dots, 7 points wide, in full accent over the dashed line. The cards'
    // shadows fall over the dots; take their darkness from the picture without edge.
    for (const QPoint at : {QPoint(262, row), QPoint(697, row), QPoint(262, row + 1), QPoint(697, row - 1)}) {
        const QColor shadowOnly = withoutEdge.pixelColor(at);
        const qreal keep = shadowOnly.blueF() / background.blueF();
        const QColor expected = QColor::fromRgbF(float(accent.redF() * keep), float(accent.greenF() * keep),
                                                 float(accent.blueF() * keep));
        // Eight-bit rounding of the dark background makes the shadow's share
        // uncertain by a few levels.
        QVERIFY2(near(image.pixelColor(at), expected, 6),
                 qPrintable(QStringLiteral("%1,%2: %3, expected %4")
                                .arg(at.x())
                                .arg(at.y())
                                .arg(describe(image.pixelColor(at)), describe(expected))));
    }
}

void TestERDiagramRender::edgeToFarCardIsDashedInView()
{
    // The target card lies 1e15 points to the right: only the part of the
    // curve in view is cut into dashes, so the frame is drawn at once and
    // the visible stretch keeps its pattern.
    const QImage image = render(QStringLiteral("id"), 1e15);
    verifyDashes(image, 300, 990);
}

void TestERDiagramRender::cardTextAtEveryScale_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("readable") << 1.0 << 1.0;
    QTest::newRow("40 tables fitted at 27%") << 0.27 << 1.0;
    QTest::newRow("10 device pixels at ratio 2") << 0.45 << 2.0;
    QTest::newRow("smallest scale") << 0.15 << 1.0;
    QTest::newRow("smallest scale at ratio 2") << 0.15 << 2.0;
}

void TestERDiagramRender::cardTextAtEveryScale()
{
    // The table name, a column's name and its type each leave ink where the
    // card shows them, however small the scale.
    QFETCH(qreal, scale);
    QFETCH(qreal, ratio);
    const TableSchema table = wideTable(QStringLiteral("customer_orders"), 3);
    const QPointF topLeft(10, 10);
    QImage image(QSize(300, 200) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(ThemeColors::canvasBackground());
    {
        QPainter painter(&image);
        ERNodeView(table, scale).paint(painter, topLeft);
    }
    const auto device = [&](qreal x, qreal y, qreal w, qreal h) {
        const QRectF area(topLeft + QPointF(x, y) * scale, QSizeF(w, h) * scale);
        const QRectF pixels(area.topLeft() * ratio, area.size() * ratio);
        return QRect(QPoint(int(std::floor(pixels.left())), int(std::floor(pixels.top()))),
                     QPoint(int(std::ceil(pixels.right())) - 1, int(std::ceil(pixels.bottom())) - 1));
    };
    const qreal row = ERNode::headerHeight + ERNode::rowHeight; // the middle row's top
    const QColor header = over(ThemeColors::cardHeader(), 0.7, ThemeColors::cardBackground());
    // Middle bands of the lines, clear of the row lines and of the header dot.
    QVERIFY2(inked(image, device(30, 17, 60, 4), header), "table name");
    QVERIFY2(inked(image, device(10, row + 11, 60, 4), ThemeColors::cardBackground()), "column name");
    QVERIFY2(inked(image, device(200, row + 11, 25, 4), ThemeColors::cardBackground()), "column type");
    // Between the rows' texts, the card is bare.
    QVERIFY(!inked(image, device(140, row + 11, 30, 4), ThemeColors::cardBackground()));
}

void TestERDiagramRender::largeCardsStayWithinMemory()
{
    // Cards of 300 and 1,600 columns at the largest scale and pixel ratio 2,
    // panned along: the canvas keeps less than 128 MiB of pictures and shows
    // the cards' rows in every frame.
    DatabaseSchema schema{QStringLiteral("large"), {wideTable(QStringLiteral("wide"), 300),
                                                   wideTable(QStringLiteral("tall"), 1600)}};
    QSettings settings;
    settings.setValue(ERDiagramViewModel::layoutKeyFor(connectionId, QStringLiteral("large")),
                      QVariantMap{{"wide", QVariantMap{{"x", 0.0}, {"y", 0.0}}},
                                  {"tall", QVariantMap{{"x", 300.0}, {"y", 0.0}}}});
    settings.sync();
    ERDiagramViewModel model(schema, connectionId, QStringLiteral("large"));
    model.zoom(3, QPointF(0, 0));
    ERCanvasView canvas(&model);
    canvas.resize(1920, 1080);
    QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (int frame = 0; frame < 12; ++frame) {
        model.setOffset(QPointF(-37.3 * frame, -2000.0 - 451.7 * frame));
        QPainter painter(&image);
        canvas.paintCanvas(painter, QRectF(0, 0, 1920, 1080));
        painter.end();
        QVERIFY2(canvas.cacheBytes() < 128 * 1024 * 1024, qPrintable(QString::number(canvas.cacheBytes())));
        // Somewhere along a text column of the tall card, a row's name shows.
        const qreal left = (300 + ERNodeView::padding) * 3 + model.offset().x();
        QVERIFY(inked(image, QRect(QPoint(int(left * 2), 0), QPoint(int(left * 2) + 60, 2159)),
                      ThemeColors::cardBackground()));
    }
}

void TestERDiagramRender::draggedCardLeavesNoTrace()
{
    // Drag the target card down with the mouse: the canvas shows it at its
    // new place and the bare background where it was.
    QSettings settings;
    settings.setValue(ERDiagramViewModel::layoutKeyFor(connectionId, QStringLiteral("render")),
                      QVariantMap{{"source", QVariantMap{{"x", 20.0}, {"y", 100.0}}},
                                  {"target", QVariantMap{{"x", 700.0}, {"y", 126.0}}}});
    settings.sync();
    ERDiagramViewModel model(schema(QStringLiteral("id")), connectionId, QStringLiteral("render"));
    model.setOffset(QPointF(0, 0.5));
    ERCanvasView canvas(&model);
    canvas.resize(1000, 400);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    const QPoint body(900, 170); // inside the target card, right of its texts
    QVERIFY(near(canvas.grab().toImage().pixelColor(body), ThemeColors::cardBackground(), 1));
    QTest::mousePress(&canvas, Qt::LeftButton, {}, body);
    QTest::mouseMove(&canvas, body + QPoint(0, 100));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, body + QPoint(0, 100));
    const QImage after = canvas.grab().toImage();
    QVERIFY(near(after.pixelColor(body + QPoint(0, 100)), ThemeColors::cardBackground(), 1));
    QVERIFY2(near(after.pixelColor(body), ThemeColors::canvasBackground(), 1), qPrintable(describe(after.pixelColor(body))));
}

void TestERDiagramRender::edgeControlPoints_data()
{
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<QPointF>("first");
    QTest::addColumn<QPointF>("second");
    QTest::newRow("close: at least 50 out") << QPointF(0, 0) << QPointF(40, 10) << QPointF(50, 0) << QPointF(-10, 10);
    QTest::newRow("far: half the distance") << QPointF(0, 0) << QPointF(300, 20) << QPointF(150, 0)
                                            << QPointF(150, 20);
    QTest::newRow("right to left") << QPointF(500, 5) << QPointF(100, 7) << QPointF(300, 5) << QPointF(300, 7);
    QTest::newRow("right to left, close") << QPointF(100, 5) << QPointF(80, 7) << QPointF(50, 5)
                                          << QPointF(130, 7);
    QTest::newRow("same x counts as left to right") << QPointF(10, 0) << QPointF(10, 100) << QPointF(60, 0)
                                                    << QPointF(-40, 100);
}

void TestERDiagramRender::edgeControlPoints()
{
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    QFETCH(QPointF, first);
    QFETCH(QPointF, second);
    const EREdgeLayer::ControlPoints control = EREdgeLayer::controlPoints(a, b);
    QCOMPARE(control.first, first);
    QCOMPARE(control.second, second);
}

void TestERDiagramRender::edgesUnderCardsAreLeftOut_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("ratio 1") << 1.0;
    QTest::newRow("ratio 1.25") << 1.25;
    QTest::newRow("ratio 2") << 2.0;
}

void TestERDiagramRender::edgesUnderCardsAreLeftOut()
{
    // Dashes wholly under an opaque card are not drawn, and the picture
    // with the card over it is the same: dashes that reach out from under
    // the card, however little, are drawn.
    QFETCH(qreal, ratio);
    const std::vector<std::optional<EREdgeLayer::Endpoints>> ends{
        EREdgeLayer::Endpoints{QPointF(10, 50.3), QPointF(390, 50.3)},
        EREdgeLayer::Endpoints{QPointF(20, 10), QPointF(380, 190.6)},
        EREdgeLayer::Endpoints{QPointF(300.2, 180), QPointF(40, 120)}};
    const std::vector<QRectF> cards{QRectF(100.4, 30.2, 150.3, 140.1), QRectF(260, 45, 50, 6)};
    const auto draw = [&](const std::vector<QRectF> *hidden, bool covered) {
        QImage image(QSize(400, 200) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(ThemeColors::canvasBackground());
        QPainter painter(&image);
        EREdgeLayer layer;
        layer.drawEdges(painter, ends, 1, QPointF(0, 0), QRectF(0, 0, 400, 200), ThemeColors::accent(), nullptr,
                        hidden);
        if (covered) {
            for (const QRectF &card : cards)
                painter.fillRect(card, ThemeColors::cardBackground());
        }
        return image;
    };
    QCOMPARE(draw(&cards, true), draw(nullptr, true));
    // Deep under the first card the edges are drawn only when nothing hides them.
    const QRect under(QPoint(int(120 * ratio), int(45 * ratio)), QPoint(int(230 * ratio), int(155 * ratio)));
    QVERIFY(inked(draw(nullptr, false), under, ThemeColors::canvasBackground()));
    QVERIFY(!inked(draw(&cards, false), under, ThemeColors::canvasBackground()));
}

void TestERDiagramRender::rowIndexFindsWhatReachesTheRows_data()
{
    using Extents = RowExtents;
    QTest::addColumn<Extents>("extents");
    QTest::addColumn<qreal>("top");
    QTest::addColumn<qreal>("bottom");
    QTest::addColumn<std::vector<int>>("found");
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    // Items 0..4: a short one, one across many strips, one far below, a
    // level one (an edge between ends at the same height), one without extent.
    const Extents items{{0, 30}, {-500, 2000}, {1e6, 1e6 + 60}, {700, 700}, {nan, nan}};
    QTest::newRow("first rows") << items << 10.0 << 20.0 << std::vector<int>{0, 1};
    QTest::newRow("spanning item once, in order") << items << -400.0 << 800.0 << std::vector<int>{0, 1, 3};
    QTest::newRow("edges touch") << items << 30.0 << 30.0 << std::vector<int>{0, 1};
    QTest::newRow("level item") << items << 699.5 << 700.0 << std::vector<int>{1, 3};
    QTest::newRow("far below") << items << 1e6 + 50 << 2e6 << std::vector<int>{2};
    QTest::newRow("between") << items << 3000.0 << 4000.0 << std::vector<int>{};
    QTest::newRow("above all") << items << -1e9 << -600.0 << std::vector<int>{};
    QTest::newRow("everything") << items << -1e300 << 1e300 << std::vector<int>{0, 1, 2, 3};
    QTest::newRow("nothing indexed") << Extents{{nan, 1}} << -1e9 << 1e9 << std::vector<int>{};
}

void TestERDiagramRender::rowIndexFindsWhatReachesTheRows()
{
    using Extents = RowExtents;
    QFETCH(Extents, extents);
    QFETCH(qreal, top);
    QFETCH(qreal, bottom);
    QFETCH(std::vector<int>, found);
    const ERRowIndex index(extents);
    std::vector<int> items{-7}; // kept: found items are appended
    index.collect(top, bottom, items);
    found.insert(found.begin(), -7);
    QCOMPARE(items, found);
}

void TestERDiagramRender::dotGrid_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<qreal>("offset");
    QTest::addColumn<qreal>("spacing");
    QTest::addColumn<qreal>("first");
    QTest::newRow("scale 1") << 1.0 << 50.0 << 24.0 << 2.0;
    QTest::newRow("scale 0.5 keeps 16") << 0.5 << 0.0 << 16.0 << 0.0;
    QTest::newRow("scale 2") << 2.0 << 100.0 << 48.0 << 4.0;
    QTest::newRow("negative offset") << 1.0 << -10.0 << 24.0 << 14.0;
    QTest::newRow("negative offset, small scale") << 0.15 << -40.5 << 16.0 << 7.5;
}

void TestERDiagramRender::dotGrid()
{
    QFETCH(qreal, scale);
    QFETCH(qreal, offset);
    QFETCH(qreal, spacing);
    QFETCH(qreal, first);
    QCOMPARE(CanvasGridBackground::spacing(scale), spacing);
    QCOMPARE(CanvasGridBackground::firstDot(offset, spacing), first);

    // A picture of the bare canvas shows its dots there, nowhere in between.
    DatabaseSchema empty;
    ERDiagramViewModel model(empty, connectionId, QStringLiteral("dots"));
    model.zoom(scale, QPointF(0, 0));
    model.setOffset(QPointF(offset, offset));
    ERCanvasView canvas(&model);
    canvas.resize(200, 200);
    const QImage image = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor background = ThemeColors::canvasBackground();
    const QPoint dot(int(std::floor(first + spacing)), int(std::floor(first + spacing)));
    QVERIFY2(image.pixelColor(dot).blue() > background.blue(), qPrintable(describe(image.pixelColor(dot))));
    const QPoint between(int(first + spacing * 1.5), int(first + spacing * 1.5));
    QVERIFY(near(image.pixelColor(between), background, 0));
}

void TestERDiagramRender::zoomStandsInThenSharpens_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<ZoomBy>("how");
    QTest::newRow("wheel in, ratio 1") << 1.0 << ZoomBy::wheelIn;
    QTest::newRow("wheel out, ratio 2") << 2.0 << ZoomBy::wheelOut;
    QTest::newRow("pinch, ratio 1.25") << 1.25 << ZoomBy::pinch;
    QTest::newRow("zoom button, ratio 2") << 2.0 << ZoomBy::button;
}

void TestERDiagramRender::zoomStandsInThenSharpens()
{
    // A zoom step shows the picture of the scale before, stretched, without
    // drawing a tile in that frame; the tiles of the new scale arrive from
    // the workers, and the sharp picture is the one a full draw at the new
    // scale gives.
    QFETCH(qreal, dpr);
    QFETCH(ZoomBy, how);
    ERDiagramViewModel model(chain(40), connectionId, QStringLiteral("chain"));
    ERCanvasView canvas(&model);
    canvas.resize(chainView);
    model.fitToView(QSizeF(chainView));
    model.zoom(1.7, QPointF(400, 300));
    frame(canvas, dpr);
    QVERIFY(canvas.tilesDrawnInLastFrame() > 0);
    QVERIFY(!canvas.isSharpening());

    const qreal before = canvas.liveScale();
    zoomBy(canvas, how);
    QVERIFY(canvas.liveScale() != before);
    const QImage interim = frame(canvas, dpr);
    QCOMPARE(canvas.tilesDrawnInLastFrame(), 0);
    QVERIFY(canvas.isSharpening());

    const QImage sharp = sharpFrame(canvas, dpr);
    QVERIFY(!canvas.isSharpening());
    const QImage direct = directFrame(canvas, dpr);
    QVERIFY(differing(interim, direct, 24) > 0);
    // Glyphs may land a quantum of their sub-pixel placement apart where the
    // tile's origin rounds a position the other way: a few pixels in a thousand.
    const int differ = differing(sharp, direct, 24);
    QVERIFY2(differ * 1000 < sharp.width() * sharp.height(), qPrintable(QString::number(differ)));
}

void TestERDiagramRender::canvasGoesWhileTilesAreDrawn()
{
    // Deleting the canvas while its workers draw tiles waits for them; no
    // tile arrives at a canvas that is gone.
    ERDiagramViewModel model(chain(200), connectionId, QStringLiteral("chain"));
    auto *canvas = new ERCanvasView(&model);
    canvas->resize(chainView);
    model.fitToView(QSizeF(chainView));
    frame(*canvas, 2);
    model.zoom(1.5, QPointF(400, 300));
    frame(*canvas, 2);
    QVERIFY(canvas->tilesInHand() > 0);
    delete canvas;
    QTest::qWait(50);
}

void TestERDiagramRender::dotGridHasNoSeams_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("ratio 1") << 1.0;
    QTest::newRow("ratio 2") << 2.0;
}

void TestERDiagramRender::dotGridHasNoSeams()
{
    // Tiles and bands draw the grid a section at a time: a section that starts
    // in the middle of a dot shows the rest of it, as the whole picture does
    // (up to the rasterizer's rounding, which moves with the dot's place).
    QFETCH(qreal, dpr);
    const QSizeF whole(200, 200);
    const qreal cut = 27; // dots lie at 2.5, 26.5, …: the section starts half a point into one
    const QPointF offset(50.5, 50.5);
    const auto draw = [dpr](QSizeF size, QPointF at) {
        QImage image(int(size.width() * dpr), int(size.height() * dpr), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::black);
        CanvasGridBackground grid;
        QPainter painter(&image);
        grid.drawDots(painter, QRectF(QPointF(0, 0), size), 1, at);
        return image;
    };
    const QImage full = draw(whole, offset);
    const QImage section = draw(whole - QSizeF(cut, cut), offset - QPointF(cut, cut));
    const int shift = int(cut * dpr);
    int differ = 0;
    for (int y = 0; y < section.height(); ++y) {
        for (int x = 0; x < section.width(); ++x)
            differ += !near(section.pixelColor(x, y), full.pixelColor(x + shift, y + shift), 2);
    }
    QCOMPARE(differ, 0);
}

void TestERDiagramRender::tilesDrawnInParallelMatchSerial_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<QPointF>("pan");
    QTest::newRow("fitted, ratio 1") << 1.0 << 1.0 << QPointF(0, 0);
    QTest::newRow("fitted, ratio 2") << 2.0 << 1.0 << QPointF(0, 0);
    QTest::newRow("zoomed in, panned, ratio 1") << 1.0 << 2.3 << QPointF(-301, 170);
    QTest::newRow("zoomed in, panned, ratio 2") << 2.0 << 2.3 << QPointF(-301, 170);
    QTest::newRow("panned by a few points, ratio 2") << 2.0 << 1.4 << QPointF(37, -21);
}

void TestERDiagramRender::tilesDrawnInParallelMatchSerial()
{
    // A frame without stand-ins draws its missing tiles in bands on several
    // threads: the picture is the one drawn on this thread alone, pixel for
    // pixel, after a first frame and after a pan that draws strips of tiles.
    QFETCH(qreal, dpr);
    QFETCH(qreal, zoom);
    QFETCH(QPointF, pan);
    ERDiagramViewModel model(chain(40), connectionId, QStringLiteral("chain"));
    ERCanvasView canvas(&model);
    canvas.resize(chainView);
    model.fitToView(QSizeF(chainView));
    model.zoom(zoom, QPointF(400, 300));
    const qreal scale = model.scale();
    const QPointF offset = model.offset();
    const ERScene scene(model, ThemeColors::accent());

    EREdgeLayer edges;
    CanvasGridBackground grid;
    ERSceneTiles serialTiles;
    serialTiles.setBackground(ThemeColors::canvasBackground());
    const QImage serial = tileFrames(serialTiles, dpr, scale, offset, pan,
                                     [&](QPainter &painter, qreal s, QPointF at, const QRectF &area) {
                                         scene.paint(painter, s, at, area, edges, grid);
                                     });
    QVERIFY(serialTiles.tilesDrawnInLastFrame() > 0 || pan.isNull());

    ERSceneTiles threadedTiles;
    threadedTiles.setBackground(ThemeColors::canvasBackground());
    std::atomic<int> calls{0};
    threadedTiles.setParallel([&calls](const std::vector<std::function<void()>> &jobs) {
        ++calls;
        runOnThreads(jobs);
    });
    const QImage threaded = tileFrames(threadedTiles, dpr, scale, offset, pan,
                                       [&scene](QPainter &painter, qreal s, QPointF at, const QRectF &area) {
                                           thread_local EREdgeLayer ownEdges;
                                           thread_local CanvasGridBackground ownGrid;
                                           scene.paint(painter, s, at, area, ownEdges, ownGrid);
                                       });
    QVERIFY(calls > 0);
    QCOMPARE(threadedTiles.tilesDrawnInLastFrame(), serialTiles.tilesDrawnInLastFrame());
    QCOMPARE(differing(threaded, serial, 0), 0);

    // The canvas draws its first frame with its workers' help.
    const QImage first = frame(canvas, dpr);
    QVERIFY(canvas.tilesDrawnInLastFrame() > 1);
    QVERIFY(!canvas.isSharpening());
    model.setOffset(offset + pan);
    const QImage panned = frame(canvas, dpr);
    QCOMPARE(differing(pan.isNull() ? first : panned, serial, 0), 0);

    // And it is the picture drawn whole: the bands leave no seams, and every
    // glyph, kept frame and dot lands where the whole picture puts it. Their
    // places are computed from other origins, so they may differ in their
    // last bits and land a 64th of a pixel apart in the rasteriser: a pixel
    // crossed by two edges changes by up to two 64ths of full intensity.
    const int tolerance = int(std::ceil(2 * 255 / 64.0));
    const int differ = differing(serial, directFrame(canvas, dpr), tolerance);
    QVERIFY2(differ == 0, qPrintable(QStringLiteral("%1 pixels").arg(differ)));
}

QTEST_MAIN(TestERDiagramRender)
#include "tst_erdiagramrender.moc"
