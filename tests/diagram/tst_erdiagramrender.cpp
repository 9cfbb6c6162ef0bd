#include "diagram/CanvasGridBackground.h"
#include "diagram/ERCanvasView.h"
#include "diagram/ERDiagramViewModel.h"
#include "diagram/EREdgeLayer.h"

#include "TestSettings.h"
#include "ui/ThemeColors.h"

#include <QImage>
#include <QSettings>
#include <QTest>

#include <cmath>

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

} // namespace

class TestERDiagramRender : public QObject {
    Q_OBJECT

private slots:
    void cardEdgeAndDots();
    void edgeToFarCardIsDashedInView();
    void edgeControlPoints_data();
    void edgeControlPoints();
    void dotGrid_data();
    void dotGrid();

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

QTEST_MAIN(TestERDiagramRender)
#include "tst_erdiagramrender.moc"
