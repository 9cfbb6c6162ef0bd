#include "diagram/ERCanvasView.h"
#include "diagram/ERDiagramViewModel.h"

#include "TestSettings.h"
#include "ui/ThemeColors.h"

#include <QImage>
#include <QSettings>
#include <QTest>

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

QImage render(const QString &referenced)
{
    QSettings settings;
    settings.setValue(ERDiagramViewModel::layoutKeyFor(connectionId, QStringLiteral("render")),
                      QVariantMap{{"source", QVariantMap{{"x", 20.0}, {"y", 100.0}}},
                                  {"target", QVariantMap{{"x", 700.0}, {"y", 126.0}}}});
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

} // namespace

class TestERDiagramRender : public QObject {
    Q_OBJECT

private slots:
    void cardEdgeAndDots();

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
    const auto accentShare = [&](QColor pixel) {
        return (pixel.blueF() - background.blueF()) / (accent.blueF() - background.blueF());
    };
    for (int x = 300; x < 660; ++x) {
        const bool on = (x - 260) % 8 < 4;
        const QColor pixel = image.pixelColor(x, row);
        const qreal share = accentShare(pixel);
        QVERIFY2(on ? share > 0.45 && share < 0.6 : near(pixel, background),
                 qPrintable(QStringLiteral("x %1: %2 (accent share %3), %4 expected")
                                .arg(x)
                                .arg(describe(pixel))
                                .arg(share)
                                .arg(on ? QStringLiteral("dash") : QStringLiteral("gap"))));
        QVERIFY(near(pixel, over(accent, share, background)));
    }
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

QTEST_MAIN(TestERDiagramRender)
#include "tst_erdiagramrender.moc"
