#include "diagram/ERCardFrames.h"
#include "diagram/ERNodeView.h"
#include "ui/ThemeColors.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QThread>

#include <cmath>
#include <cstring>

namespace {

struct Difference {
    int largest = 0; // in any channel
    int pixels = 0;  // that differ by more than `tolerance`
};

Difference compare(const QImage &a, const QImage &b, int tolerance)
{
    Difference difference;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d = std::max({qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)),
                                    qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q))});
            difference.largest = std::max(difference.largest, d);
            if (d > tolerance)
                ++difference.pixels;
        }
    }
    return difference;
}

QImage canvas(qreal ratio)
{
    QImage image(QSize(400, 360) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(ThemeColors::canvasBackground());
    return image;
}

// The frame of `card` drawn directly.
QImage directFrame(const QRectF &card, qreal scale, qreal ratio, QColor accent)
{
    QImage image = canvas(ratio);
    QPainter painter(&image);
    ERNodeView::paintFrame(painter, card, scale, accent);
    return image;
}

// The frame of `card` from `frames`, drawn in bands as the canvas's workers
// draw tiles; empty when the frames leave it to be drawn directly.
QImage keptFrame(ERCardFrames &frames, const QRectF &card, qreal scale, qreal ratio, QColor accent)
{
    QImage image = canvas(ratio);
    QPainter painter(&image);
    for (qreal top = 0; top < 360; top += 17) {
        const QRectF band(0, top, 400, 17);
        painter.setClipRect(band);
        if (!frames.draw(painter, card, scale, accent, band))
            return QImage();
    }
    return image;
}

// A card with a long name, and columns whose names and types recur on
// other cards, a long one cut with an ellipsis.
TableSchema namedTable()
{
    TableSchema table{QStringLiteral("customer_orders_archive_2024"), {}};
    table.columns.append({QStringLiteral("id"), QStringLiteral("integer"), true, false, std::nullopt, std::nullopt});
    table.columns.append({QStringLiteral("customer_reference_number_of_the_order"), QStringLiteral("character varying"),
                          false, true, std::nullopt, ForeignKeyRef{QStringLiteral("c"), QStringLiteral("id")}});
    table.columns.append({QStringLiteral("placed_at"), QStringLiteral("timestamp with time zone"), false, true,
                          std::nullopt, std::nullopt});
    return table;
}

QImage card(const TableSchema &table, qreal scale, qreal ratio, QPointF topLeft)
{
    QImage image = canvas(ratio);
    QPainter painter(&image);
    ERNodeView(table, scale, QColor(10, 132, 255)).paint(painter, topLeft);
    return image;
}

// The card drawn as the canvas draws tiles: in bands of `lines` device
// lines, each a picture of its own whose origin is its top line, so that the
// texts that a band's top crosses lie at negative coordinates in it.
QImage cardInBands(const TableSchema &table, qreal scale, qreal ratio, QPointF topLeft, int lines)
{
    QImage image = canvas(ratio);
    QImage band(image.width(), lines, QImage::Format_ARGB32_Premultiplied);
    band.setDevicePixelRatio(ratio);
    for (int top = 0; top < image.height(); top += lines) {
        band.fill(ThemeColors::canvasBackground());
        {
            QPainter painter(&band);
            const QRectF area(0, 0, image.width() / ratio, lines / ratio);
            painter.setClipRect(area);
            ERNodeView(table, scale, QColor(10, 132, 255)).paint(painter, topLeft - QPointF(0, top / ratio), area);
        }
        for (int line = 0; line < lines && top + line < image.height(); ++line)
            std::memcpy(image.scanLine(top + line), band.constScanLine(line), size_t(image.bytesPerLine()));
    }
    return image;
}

} // namespace

class TestERNodeView : public QObject {
    Q_OBJECT

private slots:
    void typeAbbreviation_data();
    void typeAbbreviation();
    void nameColor_data();
    void nameColor();
    void size_data();
    void size();
    void keptFrameIsTheDirectOne_data();
    void keptFrameIsTheDirectOne();
    void keptFramesFollowScaleRatioAndColours();
    void keptTextsDrawAsFirstLaidOut_data();
    void keptTextsDrawAsFirstLaidOut();
    void cardInBandsIsTheCardDrawnWhole_data();
    void cardInBandsIsTheCardDrawnWhole();
};

void TestERNodeView::typeAbbreviation_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("shown");
    QTest::newRow("character varying") << "character varying" << "varchar";
    QTest::newRow("integer") << "integer" << "int";
    QTest::newRow("bigint") << "bigint" << "int8";
    QTest::newRow("smallint") << "smallint" << "int2";
    QTest::newRow("boolean") << "boolean" << "bool";
    QTest::newRow("timestamp") << "timestamp without time zone" << "timestamp";
    QTest::newRow("timestamptz") << "timestamp with time zone" << "timestamptz";
    QTest::newRow("double precision") << "double precision" << "float8";
    QTest::newRow("text unchanged") << "text" << "text";
    QTest::newRow("user-defined unchanged") << "USER-DEFINED" << "USER-DEFINED";
    QTest::newRow("empty unchanged") << "" << "";
    QTest::newRow("case matters") << "Integer" << "Integer";
}

void TestERNodeView::typeAbbreviation()
{
    QFETCH(QString, type);
    QFETCH(QString, shown);
    QCOMPARE(ERNodeView::typeAbbreviation(type), shown);
}

void TestERNodeView::nameColor_data()
{
    QTest::addColumn<bool>("primaryKey");
    QTest::addColumn<bool>("foreignKey");
    QTest::addColumn<QColor>("color");
    const QColor orange(255, 149, 0);
    QTest::newRow("plain") << false << false << QColor::fromRgbF(0.867f, 0.878f, 0.941f);
    QTest::newRow("foreign key") << false << true << QColor::fromRgbF(0.702f, 0.529f, 0.98f);
    QTest::newRow("primary key") << true << false << orange;
    QTest::newRow("primary and foreign key") << true << true << orange;
}

void TestERNodeView::nameColor()
{
    QFETCH(bool, primaryKey);
    QFETCH(bool, foreignKey);
    QFETCH(QColor, color);
    ColumnSchema column{QStringLiteral("c"), QStringLiteral("integer"), primaryKey, true, std::nullopt, std::nullopt};
    if (foreignKey)
        column.foreignKey = ForeignKeyRef{QStringLiteral("t"), QStringLiteral("id")};
    QCOMPARE(ERNodeView::nameColor(column), color);
}

void TestERNodeView::size_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QSizeF>("size");
    // Row lines lie inside the rows: 38 + 26 n, times the scale, for any n.
    QTest::newRow("no columns at 1") << 0 << 1.0 << QSizeF(240, 38);
    QTest::newRow("three columns at 0.5") << 3 << 0.5 << QSizeF(120, 58);
    QTest::newRow("twenty columns at 3") << 20 << 3.0 << QSizeF(720, 1674);
    QTest::newRow("smallest scale") << 1 << 0.15 << QSizeF(36, 9.6);
}

void TestERNodeView::size()
{
    QFETCH(int, columns);
    QFETCH(qreal, scale);
    QFETCH(QSizeF, size);
    TableSchema table{QStringLiteral("t"), {}};
    for (int i = 0; i < columns; ++i)
        table.columns.append({QStringLiteral("c%1").arg(i), QStringLiteral("text"), false, true, std::nullopt,
                              std::nullopt});
    const ERNodeView view(table, scale);
    QCOMPARE(view.size(), size);
}

void TestERNodeView::keptFrameIsTheDirectOne_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QRectF>("card");
    QTest::addColumn<int>("tolerance"); // in any channel
    // With its edges on quarters of a device pixel, the pictures hold the
    // card exactly where it is: only the rounding of colours differs.
    // Elsewhere the frame lands within an eighth of a pixel, and its
    // antialiased edges (the accent dot's most) shade a little differently.
    const auto card = [](qreal scale, qreal left, qreal top, qreal bottom) {
        return QRectF(QPointF(left, top), QPointF(left + 240 * scale, bottom));
    };
    QTest::newRow("smallest scale, ratio 1") << 0.15 << 1.0 << card(0.15, 20.25, 30.5, 110.75) << 8;
    QTest::newRow("fitted, ratio 1.25") << 0.27 << 1.25 << card(0.27, 20.4, 31.2, 200) << 8;
    QTest::newRow("fitted, ratio 2") << 0.33 << 2.0 << card(0.33, 12.125, 7.875, 300.5) << 8;
    QTest::newRow("one column, ratio 2") << 0.5 << 2.0 << card(0.5, 30, 40.25, 72.25) << 8;
    QTest::newRow("readable, ratio 1.25") << 1.0 << 1.25 << card(1.0, 50.8, 20, 266) << 8;
    QTest::newRow("between quarters, ratio 1") << 0.3 << 1.0 << card(0.3, 20.1, 30.37, 119.77) << 48;
    QTest::newRow("between quarters, ratio 2") << 0.41 << 2.0 << card(0.41, 20.06, 30.7, 150.33) << 48;
}

void TestERNodeView::keptFrameIsTheDirectOne()
{
    // The frame drawn from the kept pictures, band by band, is the one drawn
    // directly.
    QFETCH(qreal, scale);
    QFETCH(qreal, ratio);
    QFETCH(QRectF, card);
    QFETCH(int, tolerance);
    const QColor accent(10, 132, 255);
    ERCardFrames frames;
    const QImage kept = keptFrame(frames, card, scale, ratio, accent);
    QVERIFY(!kept.isNull());
    QVERIFY(frames.memoryBytes() > 0);
    const Difference difference = compare(kept, directFrame(card, scale, ratio, accent), 8);
    QVERIFY2(difference.largest <= tolerance, qPrintable(QString::number(difference.largest)));
    // Differences beyond rounding lie along the edges, if anywhere.
    QVERIFY2(difference.pixels * 100 < card.width() * card.height() * ratio * ratio,
             qPrintable(QString::number(difference.pixels)));
}

void TestERNodeView::keptFramesFollowScaleRatioAndColours()
{
    // One set of pictures drawn after another: a change of scale, pixel
    // ratio or accent gives the frame of the new ones, not the pictures of
    // the old.
    struct Step {
        qreal scale;
        qreal ratio;
        QColor accent;
    };
    // Scales at which the cards' edges fall on quarters of a pixel.
    const Step steps[] = {{0.25, 1, QColor(10, 132, 255)},  {0.375, 1, QColor(10, 132, 255)},
                          {0.375, 2, QColor(10, 132, 255)}, {0.375, 2, QColor(255, 45, 85)},
                          {0.25, 1, QColor(10, 132, 255)}};
    ERCardFrames frames;
    for (const Step &step : steps) {
        const QRectF card(QPointF(20.25, 30.5), QSizeF(240, 38 + 26 * 10) * step.scale);
        const QImage kept = keptFrame(frames, card, step.scale, step.ratio, step.accent);
        QVERIFY(!kept.isNull());
        const Difference difference = compare(kept, directFrame(card, step.scale, step.ratio, step.accent), 8);
        QVERIFY2(difference.pixels == 0,
                 qPrintable(QStringLiteral("scale %1 ratio %2: %3 pixels")
                                .arg(step.scale)
                                .arg(step.ratio)
                                .arg(difference.pixels)));
    }
    // Cards too wide for pictures, or too short for both parts, are drawn directly.
    const QImage wide = keptFrame(frames, QRectF(10, 10, 240 * 1.5, 100), 1.5, 2, Qt::blue);
    QVERIFY(wide.isNull());
    const QImage header = keptFrame(frames, QRectF(10, 10, 240 * 0.5, 38 * 0.5), 0.5, 1, Qt::blue);
    QVERIFY(header.isNull());
}

void TestERNodeView::keptTextsDrawAsFirstLaidOut_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("readable, ratio 1") << 1.0 << 1.0;
    QTest::newRow("fitted, ratio 1.25") << 0.33 << 1.25;
    QTest::newRow("fitted, ratio 2") << 0.27 << 2.0;
    QTest::newRow("large, ratio 2") << 1.5 << 2.0;
}

void TestERNodeView::keptTextsDrawAsFirstLaidOut()
{
    // A card drawn where its texts were laid out before, at other places,
    // scales and pixel ratios, is the picture of the card drawn by a thread
    // that never drew a text.
    QFETCH(qreal, scale);
    QFETCH(qreal, ratio);
    const TableSchema table = namedTable();
    const QPointF at(12.3, 20.6);
    QImage fresh;
    QThread *thread = QThread::create([&] { fresh = card(table, scale, ratio, at); });
    thread->start();
    QVERIFY(thread->wait(10000));
    delete thread;

    // Each step changes one thing from the step before.
    const qreal otherRatio = ratio == 2 ? 1.0 : 2.0;
    const struct {
        qreal scale;
        qreal ratio;
        QPointF at;
    } steps[] = {{scale, ratio, QPointF(101.7, 3.45)}, {scale * 1.25, otherRatio, at}, {scale * 1.25, ratio, at},
                 {scale, ratio, at}, {scale, otherRatio, at}, {scale, ratio, at}};
    for (const auto &step : steps) {
        const QImage image = card(table, step.scale, step.ratio, step.at);
        if (step.scale != scale || step.ratio != ratio || step.at != at)
            continue;
        const Difference difference = compare(image, fresh, 8);
        QVERIFY2(difference.pixels == 0,
                 qPrintable(QStringLiteral("%1 pixels, by up to %2").arg(difference.pixels).arg(difference.largest)));
    }
}

void TestERNodeView::cardInBandsIsTheCardDrawnWhole_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("readable, ratio 1") << 1.0 << 1.0;
    QTest::newRow("zoomed, ratio 1") << 0.78 << 1.0;
    QTest::newRow("readable, ratio 2") << 1.0 << 2.0;
    QTest::newRow("fitted, ratio 1.25") << 0.33 << 1.25;
}

void TestERNodeView::cardInBandsIsTheCardDrawnWhole()
{
    // A text that a band's top crosses lands where it lands in the picture
    // drawn whole, at whatever fraction of a pixel the card lies: its glyphs
    // sit on the same rows, not a row off where the baseline falls near half
    // a pixel.
    QFETCH(qreal, scale);
    QFETCH(qreal, ratio);
    const TableSchema table = namedTable();
    constexpr int steps = 41; // fractions of a point, none of them a power of two
    // Edges drawn at places that differ in their last bits may land a 64th of
    // a pixel apart in the rasteriser: a pixel crossed by two edges changes
    // by up to two 64ths of full intensity. A glyph a row off changes by far more.
    const int tolerance = int(std::ceil(2 * 255 / 64.0));
    for (int step = 0; step < steps; ++step) {
        const QPointF topLeft(12.3, 20 + qreal(step) / steps);
        const QImage whole = card(table, scale, ratio, topLeft);
        const Difference difference = compare(cardInBands(table, scale, ratio, topLeft, 7), whole, tolerance);
        QVERIFY2(difference.pixels == 0, qPrintable(QStringLiteral("at y %1: %2 pixels, by up to %3")
                                                        .arg(topLeft.y())
                                                        .arg(difference.pixels)
                                                        .arg(difference.largest)));
    }
}

QTEST_MAIN(TestERNodeView)
#include "tst_ernodeview.moc"
