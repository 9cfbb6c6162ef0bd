/*
 * Drives ERCanvasView with real mouse, wheel, pinch and key events, then checks what reaches
 * ERDiagramViewModel: its scale, its offset, node positions and layoutSaved emissions. Most tests
 * first store a layout in QSettings under the model's layout key, then build a model and a canvas.
 * This is usually done through CanvasFixture, which shows the canvas offscreen at 800 × 600 so
 * that its first resize fits the diagram. Many tests then call zoom(1 / scale), because zoom
 * multiplies the current scale, to bring the scale back to exactly 1 before setting an offset, so
 * screen points map simply to diagram points. Live drags and pinches are read through liveOffset,
 * liveScale, dragDelta and magnifyDelta before the model is checked after release.
 */
#include "database/PreferencesWriter.h"
#include "diagram/ERCanvasView.h"
#include "diagram/ERDiagramView.h"
#include "diagram/ERDiagramViewModel.h"
#include "diagram/ERZoomControls.h"

#include "TestSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace {

// Fixed, so layoutKeyFor gives the same key when a test stores a layout and when the model reads
// it back.
const QUuid connectionId("{0d6f8a10-3c2b-4e51-8f7a-9b1c2d3e4f50}");

// Every column is an integer; only the optional foreign key varies between calls.
ColumnSchema column(const QString &name, std::optional<ForeignKeyRef> foreignKey = std::nullopt)
{
    return ColumnSchema{name, QStringLiteral("integer"), false, true, std::nullopt, foreignKey};
}

// Two tables and one foreign key, orders.customer_id to customers.id, so the model has a single
// edge at index 0. customers has 2 columns, giving a card 38 + 2 × 26 = 90 high, and orders has 3,
// giving 116.
DatabaseSchema shop()
{
    TableSchema customers{QStringLiteral("customers"), {column(QStringLiteral("id")), column(QStringLiteral("name"))}};
    TableSchema orders{QStringLiteral("orders"),
                       {column(QStringLiteral("id")),
                        column(QStringLiteral("customer_id"), ForeignKeyRef{QStringLiteral("customers"), QStringLiteral("id")}),
                        column(QStringLiteral("note"))}};
    return DatabaseSchema{QStringLiteral("shop"), {customers, orders}};
}

QVariantMap xy(qreal x, qreal y)
{
    return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

// Flushes the writer first and syncs after, so the layout sits in QSettings before a model exists;
// every caller stores before constructing the model whose positions it then checks.
void storeLayout(const QString &database, const QVariantMap &layout)
{
    PreferencesWriter::instance().flush();
    QSettings settings;
    settings.setValue(ERDiagramViewModel::layoutKeyFor(connectionId, database), layout);
    settings.sync();
}

// An unknown table gives NaN coordinates, and NaN compares unequal to everything, so a misspelt
// name fails the QCOMPARE instead of passing as (0, 0).
QPointF positionOf(const ERDiagramViewModel &model, const QString &name)
{
    for (const ERNode &node : model.nodes()) {
        if (node.tableName == name)
            return node.position;
    }
    return QPointF(qQNaN(), qQNaN());
}

// Unphased and not inverted; a null pixelDelta makes the canvas fall back on angleDelta, as the
// rows of wheel_data show.
void sendWheel(QWidget *widget, QPoint position, QPoint pixelDelta, QPoint angleDelta,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent event(position, widget->mapToGlobal(position), pixelDelta, angleDelta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

// A two-finger gesture at (100, 100); pinchZoomsAboutViewportCentre shows the zoom centres on the
// viewport, not on this point.
void sendPinch(QWidget *widget, Qt::NativeGestureType type, qreal value = 0)
{
    const QPointF at(100, 100);
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, widget->mapToGlobal(at),
                              value, QPointF(), 0);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

// The canvas with its model, shown offscreen at a fixed size.
struct CanvasFixture {
    // show() and the wait for exposure deliver the first resize, which fits the diagram. model is
    // declared before canvas, so it is built first and destroyed last, outliving the view that
    // uses it.
    explicit CanvasFixture(const QString &database = QStringLiteral("shop"), QSize size = QSize(800, 600))
        : model(shop(), connectionId, database)
        , canvas(&model)
    {
        canvas.resize(size);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    }
    ERDiagramViewModel model;
    ERCanvasView canvas;
};

class TestERCanvasView : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init before every test function, so each one starts from reset settings and no
    // stored layout carries over.
    void init() { m_settings.reset(); }

    void firstSizeFitsOnce();
    void resizeFitsOnlyTheUntouchedView_data();
    void resizeFitsOnlyTheUntouchedView();
    void dragOnZoomBoxNeitherPansNorMovesCards();
    void backgroundDragPans_data();
    void backgroundDragPans();
    void cardDragMovesNodeAndStoresOnce();
    void cancelledCardDragStartsAfreshNextTime();
    void wheel_data();
    void wheel();
    void wheelWithNonFiniteDeltaIsIgnored();
    void pinchZoomsAboutViewportCentre();
    void pinchBelowMinimumChangeDoesNothing();
    void zoomBox();
    void zoomButtonsInTabOrder();
    void zoomKeys_data();
    void zoomKeys();
    void zoomPercentage_data();
    void zoomPercentage();
    void cardGeometryMatchesAnchors_data();
    void cardGeometryMatchesAnchors();
    void resetLayout();

private:
    TestSettings m_settings;
};

void TestERCanvasView::firstSizeFitsOnce()
{
    // Worked fit: the diagram spans 2240 points across, orders at x 2000 plus its 240-point card.
    // The width allows (800 − 120) / 2240 ≈ 0.304, far tighter than the height, where the tallest
    // card is 116 points.
    storeLayout(QStringLiteral("shop"), {{"customers", xy(0, 0)}, {"orders", xy(2000, 0)}});
    CanvasFixture f;
    QCOMPARE(f.model.lastViewportSize(), QSizeF(800, 600));
    QCOMPARE(f.model.scale(), (800.0 - 120) / 2240);

    // Once panned, a resize neither fits nor moves.
    sendWheel(&f.canvas, QPoint(10, 10), QPoint(3, 4), QPoint());
    // The wheel with a pixel delta panned by (3, 4) and so touched the view; the resize must still
    // update lastViewportSize but keep this offset and scale.
    const QPointF offset = f.model.offset();
    const qreal scale = f.model.scale();
    f.canvas.resize(1000, 700);
    QCOMPARE(f.model.lastViewportSize(), QSizeF(1000, 700));
    QCOMPARE(f.model.offset(), offset);
    QCOMPARE(f.model.scale(), scale);
}

void TestERCanvasView::resizeFitsOnlyTheUntouchedView_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<bool>("fits");
    // The untouched view is exactly scale 1 and offset (0, 0); the rows 1e-13 away show that the
    // check is exact, with no tolerance.
    QTest::newRow("scale 1, offset (0, 0)") << 1.0 << QPointF(0, 0) << true;
    QTest::newRow("offset off by a hair") << 1.0 << QPointF(1e-13, 0) << false;
    QTest::newRow("scale off by a hair") << 1.0 + 1e-13 << QPointF(0, 0) << false;
}

void TestERCanvasView::resizeFitsOnlyTheUntouchedView()
{
    QFETCH(qreal, scale);
    QFETCH(QPointF, offset);
    QFETCH(bool, fits);
    storeLayout(QStringLiteral("shop"), {{"customers", xy(0, 0)}, {"orders", xy(2000, 0)}});
    // The canvas is never shown, so no real resize arrives; viewportSizeChanged is called by hand
    // as the only trigger for a fit.
    ERDiagramViewModel model(shop(), connectionId, QStringLiteral("shop"));
    model.zoom(scale, QPointF(0, 0));
    model.setOffset(offset);
    ERCanvasView canvas(&model);
    canvas.viewportSizeChanged(QSizeF(800, 600));
    QCOMPARE(model.lastViewportSize(), QSizeF(800, 600));
    if (fits) {
        QCOMPARE(model.scale(), (800.0 - 120) / 2240);
    } else {
        QCOMPARE(model.scale(), scale);
        QCOMPARE(model.offset().x(), offset.x());
    }
}

void TestERCanvasView::dragOnZoomBoxNeitherPansNorMovesCards()
{
    // A card lies under the zoom box; a drag that starts on the box is the box's.
    storeLayout(QStringLiteral("shop"), {{"customers", xy(0, 0)}, {"orders", xy(600, 480)}});
    CanvasFixture f;
    // At scale 1 and offset (0, 0), the orders card spans x 600–840 and y 480–596, which reaches
    // under the zoom box placed 12 pixels in from the bottom-right corner.
    f.model.zoom(1 / f.model.scale(), QPointF(0, 0));
    f.model.setOffset(QPointF(0, 0));
    ERZoomControls *box = f.canvas.zoomControls();
    QLabel *label = box->percentageLabel();
    const QPoint onLabel = label->rect().center();
    QCOMPARE(f.canvas.cardAt(label->mapTo(&f.canvas, onLabel)), QStringLiteral("orders"));
    // One pixel inside the box's left edge, at mid-height: on the box's own background rather than
    // on a button or the label.
    const QPoint onPlate(1, box->height() / 2);
    QVERIFY(f.canvas.cardAt(box->mapTo(&f.canvas, onPlate)) == QStringLiteral("orders"));
    QSignalSpy saves(&f.model, &ERDiagramViewModel::layoutSaved);

    // Drags once from the label and once from the box's plate, each 60 left and 40 up, far enough
    // to start a pan or a card drag had the press reached the canvas.
    for (QWidget *widget : {static_cast<QWidget *>(label), static_cast<QWidget *>(box)}) {
        const QPoint start = widget == label ? onLabel : onPlate;
        QTest::mousePress(widget, Qt::LeftButton, {}, start);
        QTest::mouseMove(widget, start + QPoint(-60, -40));
        QTest::mouseRelease(widget, Qt::LeftButton, {}, start + QPoint(-60, -40));
    }
    // Neither drag may move the card under the box, pan the view or store the layout.
    QCOMPARE(positionOf(f.model, QStringLiteral("orders")), QPointF(600, 480));
    QCOMPARE(f.model.offset(), QPointF(0, 0));
    QCOMPARE(saves.size(), 0);
}

void TestERCanvasView::backgroundDragPans_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<QPointF>("expected");
    // The pan follows the pointer in screen pixels, so the offset moves by the same (30, −10) at
    // scale 2 or 0.15 as at 1; a move of 2 by 3 pixels starts no pan.
    QTest::newRow("scale 1") << 1.0 << QPoint(30, -10) << QPointF(30, -10);
    QTest::newRow("scale 2") << 2.0 << QPoint(30, -10) << QPointF(30, -10);
    QTest::newRow("scale 0.15") << 0.15 << QPoint(30, -10) << QPointF(30, -10);
    QTest::newRow("below the minimum distance") << 1.0 << QPoint(2, -3) << QPointF(0, 0);
}

void TestERCanvasView::backgroundDragPans()
{
    QFETCH(qreal, scale);
    QFETCH(QPoint, move);
    QFETCH(QPointF, expected);
    storeLayout(QStringLiteral("shop"), {{"customers", xy(0, 0)}, {"orders", xy(300, 0)}});
    CanvasFixture f;
    f.model.zoom(scale / f.model.scale(), QPointF(0, 0));
    // A fractional offset shows that the pan adds to it rather than rounding it.
    f.model.setOffset(QPointF(0.5, 0.25));
    const QPoint start(700, 500); // background, far from both cards
    QVERIFY(f.canvas.cardAt(start).isEmpty());
    QSignalSpy saves(&f.model, &ERDiagramViewModel::layoutSaved);

    // Two moves, half the way and then the whole way, check that the live offset tracks the
    // pointer rather than only the last step.
    QTest::mousePress(&f.canvas, Qt::LeftButton, {}, start);
    QTest::mouseMove(&f.canvas, start + move / 2);
    QTest::mouseMove(&f.canvas, start + move);
    // Live while dragging; the model changes when the drag ends.
    QCOMPARE(f.model.offset(), QPointF(0.5, 0.25));
    // Below the minimum distance no live pan exists to compare.
    if (!expected.isNull())
        QCOMPARE(f.canvas.liveOffset(), QPointF(0.5, 0.25) + QPointF(move));
    QTest::mouseRelease(&f.canvas, Qt::LeftButton, {}, start + move);
    QCOMPARE(f.model.offset(), QPointF(0.5, 0.25) + expected);
    // At release the drag is folded into the model and dragDelta returns to zero; a pan never
    // emits layoutSaved.
    QCOMPARE(f.canvas.dragDelta(), QSizeF(0, 0));
    QCOMPARE(saves.size(), 0);
}

void TestERCanvasView::cardDragMovesNodeAndStoresOnce()
{
    storeLayout(QStringLiteral("shop"), {{"customers", xy(0, 0)}, {"orders", xy(300, 0)}});
    CanvasFixture f;
    // At scale 2 and offset (10, 10), screen point (210, 110) maps to diagram point (100, 50),
    // inside the 240 × 90 customers card at the origin.
    f.model.zoom(2 / f.model.scale(), QPointF(0, 0));
    f.model.setOffset(QPointF(10, 10));
    const QPoint grab(10 + 2 * 100, 10 + 2 * 50); // inside the customers card
    QCOMPARE(f.canvas.cardAt(grab), QStringLiteral("customers"));
    QSignalSpy saves(&f.model, &ERDiagramViewModel::layoutSaved);

    QTest::mousePress(&f.canvas, Qt::LeftButton, {}, grab);
    QTest::mouseMove(&f.canvas, grab + QPoint(2, 0)); // below the minimum distance
    QCOMPARE(positionOf(f.model, QStringLiteral("customers")), QPointF(0, 0));
    // Screen moves are divided by the scale: 40 by 6 pixels moves the card 20 by 3 points, and 100
    // by 0 pixels moves it 50 points.
    QTest::mouseMove(&f.canvas, grab + QPoint(40, 6));
    QCOMPARE(positionOf(f.model, QStringLiteral("customers")), QPointF(20, 3));
    QTest::mouseMove(&f.canvas, grab + QPoint(100, 0));
    QCOMPARE(positionOf(f.model, QStringLiteral("customers")), QPointF(50, 0));
    // While the drag lasts, the canvas keeps the card's starting point; release clears it.
    QVERIFY(f.canvas.nodeDragOrigins().contains(QStringLiteral("customers")));
    QCOMPARE(saves.size(), 0);
    QTest::mouseRelease(&f.canvas, Qt::LeftButton, {}, grab + QPoint(100, 0));

    // One save for the whole drag, emitted only at release and not on each move.
    QCOMPARE(saves.size(), 1);
    QVERIFY(f.canvas.nodeDragOrigins().isEmpty());
    QCOMPARE(f.model.offset(), QPointF(10, 10)); // the card drag did not pan
    // Flushed before reading QSettings directly, so the writer's pending layout can be read. The
    // stored map holds orders, untouched at (300, 0), beside the moved customers.
    PreferencesWriter::instance().flush();
    const QVariantMap stored =
        QSettings().value(ERDiagramViewModel::layoutKeyFor(connectionId, QStringLiteral("shop"))).toMap();
    QCOMPARE(stored.value(QStringLiteral("customers")).toMap(), xy(50, 0));
    QCOMPARE(stored.value(QStringLiteral("orders")).toMap(), xy(300, 0));

    // A click without movement stores nothing.
    QTest::mouseClick(&f.canvas, Qt::LeftButton, {}, grab + QPoint(100, 0));
    QCOMPARE(saves.size(), 1);
}

void TestERCanvasView::cancelledCardDragStartsAfreshNextTime()
{
    storeLayout(QStringLiteral("shop"), {{"customers", xy(0, 0)}, {"orders", xy(300, 0)}});
    CanvasFixture f;
    // At scale 1 and offset 0, (100, 50) lies inside customers, which spans 0–240 by 0–90.
    f.model.zoom(1 / f.model.scale(), QPointF(0, 0));
    f.model.setOffset(QPointF(0, 0));
    QSignalSpy saves(&f.model, &ERDiagramViewModel::layoutSaved);
    const QPoint grab(100, 50);

    QTest::mousePress(&f.canvas, Qt::LeftButton, {}, grab);
    QTest::mouseMove(&f.canvas, grab + QPoint(60, 0));
    QCOMPARE(positionOf(f.model, QStringLiteral("customers")), QPointF(60, 0));
    // Escape ends the drag while the button is still down, so the later release must neither store
    // nor revert the move.
    QTest::keyClick(&f.canvas, Qt::Key_Escape);
    QTest::mouseRelease(&f.canvas, Qt::LeftButton, {}, grab + QPoint(60, 0));
    // Cancelled: stays where it was put, nothing stored, no origin left behind.
    QCOMPARE(positionOf(f.model, QStringLiteral("customers")), QPointF(60, 0));
    QCOMPARE(saves.size(), 0);
    QVERIFY(f.canvas.nodeDragOrigins().isEmpty());

    // The next drag starts from where the card is.
    const QPoint again = grab + QPoint(60, 0);
    // customers now spans x 60–300, so (160, 50) grabs it again; the (0, 20) move must start from
    // its current place and land it at (60, 20).
    QTest::mousePress(&f.canvas, Qt::LeftButton, {}, again);
    QTest::mouseMove(&f.canvas, again + QPoint(0, 20));
    QTest::mouseRelease(&f.canvas, Qt::LeftButton, {}, again + QPoint(0, 20));
    QCOMPARE(positionOf(f.model, QStringLiteral("customers")), QPointF(60, 20));
    QCOMPARE(saves.size(), 1);
}

void TestERCanvasView::wheel_data()
{
    QTest::addColumn<QPoint>("pixelDelta");
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<bool>("control");
    QTest::addColumn<QPointF>("offsetChange");
    QTest::addColumn<qreal>("factor");
    // Without Ctrl, a pixel delta pans by itself. Without a pixel delta, a 120-unit notch pans 40
    // pixels, a third of the angle delta.
    QTest::newRow("pixel delta pans") << QPoint(0, -5) << QPoint(0, -5) << false << QPointF(0, -5) << 1.0;
    QTest::newRow("horizontal pixel delta") << QPoint(12, 0) << QPoint(12, 0) << false << QPointF(12, 0) << 1.0;
    QTest::newRow("one notch without pixel delta") << QPoint() << QPoint(0, -120) << false << QPointF(0, -40) << 1.0;
    // With Ctrl, the scale changes by 1.002 per unit of delta: 100 pixels gives 1.002^100 ≈ 1.22,
    // and a 120-unit notch counts as 40, giving 1.002^40 ≈ 1.08.
    QTest::newRow("ctrl zooms in") << QPoint(0, 100) << QPoint(0, 100) << true << QPointF() << std::pow(1.002, 100);
    QTest::newRow("ctrl zooms out") << QPoint(0, -100) << QPoint(0, -100) << true << QPointF()
                                    << std::pow(1.002, -100);
    QTest::newRow("ctrl notch") << QPoint() << QPoint(0, 120) << true << QPointF() << std::pow(1.002, 40);
}

void TestERCanvasView::wheel()
{
    QFETCH(QPoint, pixelDelta);
    QFETCH(QPoint, angleDelta);
    QFETCH(bool, control);
    QFETCH(QPointF, offsetChange);
    QFETCH(qreal, factor);
    CanvasFixture f;
    // Starting at scale 1 makes the row's factor the expected scale itself.
    f.model.zoom(1 / f.model.scale(), QPointF(0, 0));
    f.model.setOffset(QPointF(20, 30));
    const QPoint pointer(250, 170);
    // The diagram point under the pointer; a Ctrl zoom must keep it at the pointer's screen
    // position.
    const QPointF underPointer = (QPointF(pointer) - f.model.offset()) / f.model.scale();

    sendWheel(&f.canvas, pointer, pixelDelta, angleDelta, control ? Qt::ControlModifier : Qt::NoModifier);
    QCOMPARE(f.model.scale(), factor);
    if (control)
        QCOMPARE(underPointer * f.model.scale() + f.model.offset(), QPointF(pointer));
    else
        QCOMPARE(f.model.offset(), QPointF(20, 30) + offsetChange);
}

void TestERCanvasView::wheelWithNonFiniteDeltaIsIgnored()
{
    CanvasFixture f;
    const QPointF offset = f.model.offset();
    const qreal scale = f.model.scale();
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    // NaN or infinity in either delta or in the position, with Ctrl or without, must leave offset
    // and scale as they were instead of carrying a non-finite value into the model.
    f.canvas.handleScroll(notANumber, 5, QPointF(1, 1), Qt::NoModifier);
    f.canvas.handleScroll(0, std::numeric_limits<double>::infinity(), QPointF(1, 1), Qt::ControlModifier);
    f.canvas.handleScroll(0, 5, QPointF(notANumber, 1), Qt::ControlModifier);
    QCOMPARE(f.model.offset(), offset);
    QCOMPARE(f.model.scale(), scale);
}

void TestERCanvasView::pinchZoomsAboutViewportCentre()
{
    CanvasFixture f;
    f.model.zoom(1 / f.model.scale(), QPointF(0, 0));
    f.model.setOffset(QPointF(100, 50));
    // The centre of the 800 × 600 canvas, not the gesture's (100, 100), stays fixed through the
    // zoom.
    const QPointF centre(400, 300);
    const QPointF underCentre = (centre - f.model.offset()) / f.model.scale();

    sendPinch(&f.canvas, Qt::BeginNativeGesture);
    sendPinch(&f.canvas, Qt::ZoomNativeGesture, 0.25);
    // The NaN step is dropped; the other two steps give 1.5 whether they are added (1 + 0.25 +
    // 0.2) or multiplied (1.25 × 1.2).
    sendPinch(&f.canvas, Qt::ZoomNativeGesture, std::numeric_limits<double>::quiet_NaN());
    sendPinch(&f.canvas, Qt::ZoomNativeGesture, 0.2);
    // Live: drawn at the new scale, the model untouched.
    QCOMPARE(f.canvas.magnifyDelta(), 1.5);
    QCOMPARE(f.canvas.liveScale(), 1.5);
    QCOMPARE(f.model.scale(), 1.0);
    QCOMPARE(f.canvas.zoomControls()->percentageLabel()->text(), QStringLiteral("100%"));

    // Ending the gesture commits the live scale to the model about the centre, resets magnifyDelta
    // to 1 and updates the label.
    sendPinch(&f.canvas, Qt::EndNativeGesture);
    QCOMPARE(f.canvas.magnifyDelta(), 1.0);
    QCOMPARE(f.model.scale(), 1.5);
    QCOMPARE(underCentre * f.model.scale() + f.model.offset(), centre);
    QCOMPARE(f.canvas.zoomControls()->percentageLabel()->text(), QStringLiteral("150%"));
}

void TestERCanvasView::pinchBelowMinimumChangeDoesNothing()
{
    CanvasFixture f;
    const qreal scale = f.model.scale();
    const QPointF offset = f.model.offset();
    sendPinch(&f.canvas, Qt::BeginNativeGesture);
    // A 0.005 step is below the minimum change, so magnifyDelta stays 1 and ending the gesture
    // commits nothing.
    sendPinch(&f.canvas, Qt::ZoomNativeGesture, 0.005);
    QCOMPARE(f.canvas.magnifyDelta(), 1.0);
    sendPinch(&f.canvas, Qt::EndNativeGesture);
    QCOMPARE(f.model.scale(), scale);
    QCOMPARE(f.model.offset(), offset);
}

void TestERCanvasView::zoomBox()
{
    CanvasFixture f;
    f.model.zoom(1 / f.model.scale(), QPointF(0, 0));
    ERZoomControls *box = f.canvas.zoomControls();
    QVERIFY(box->isVisible());
    // QRect::right() is left + width − 1, so the box sits 12 pixels in from the right edge and
    // from the bottom edge.
    QCOMPARE(box->geometry().right(), 800 - 12 - 1);
    QCOMPARE(box->geometry().bottom(), 600 - 12 - 1);
    QVERIFY(QFile::exists(QStringLiteral(":/icons/plus.svg")));
    QVERIFY(QFile::exists(QStringLiteral(":/icons/minus.svg")));
    QCOMPARE(box->zoomInButton()->toolTip(), QStringLiteral("Zoom In"));
    QCOMPARE(box->zoomOutButton()->toolTip(), QStringLiteral("Zoom Out"));
    QCOMPARE(box->percentageLabel()->text(), QStringLiteral("100%"));

    const QPointF centre(400, 300);
    const QPointF underCentre = (centre - f.model.offset()) / f.model.scale();
    // Each press multiplies the scale by 1.25 about the canvas centre: 1.25, then 1.5625, shown as
    // 156%. Zoom Out then divides back to 1.25.
    QTest::mouseClick(box->zoomInButton(), Qt::LeftButton);
    QCOMPARE(box->percentageLabel()->text(), QStringLiteral("125%"));
    QTest::mouseClick(box->zoomInButton(), Qt::LeftButton);
    QCOMPARE(box->percentageLabel()->text(), QStringLiteral("156%"));
    QCOMPARE(underCentre * f.model.scale() + f.model.offset(), centre);
    QTest::mouseClick(box->zoomOutButton(), Qt::LeftButton);
    QCOMPARE(f.model.scale(), 1.25);

    // From 1.25 this asks for 12.5; the button afterwards changes neither scale nor offset, so 3
    // is the ceiling and the label reads 300%.
    f.model.zoom(10, centre);
    const QPointF offset = f.model.offset();
    QTest::mouseClick(box->zoomInButton(), Qt::LeftButton);
    QCOMPARE(f.model.scale(), 3.0);
    QCOMPARE(f.model.offset(), offset);
    QCOMPARE(box->percentageLabel()->text(), QStringLiteral("300%"));
}

void TestERCanvasView::zoomButtonsInTabOrder()
{
    // Tab from the field before the diagram reaches "Zoom Out", then "Zoom
    // In"; the focused button shows the focus ring, and Space presses it.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    layout->addWidget(field);
    // A line edit followed by a full ERDiagramView gives a real tab chain that leads into the zoom
    // box.
    auto *view = new ERDiagramView(shop(), connectionId, QStringLiteral("shop"), &window);
    layout->addWidget(view);
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    ERDiagramViewModel *model = view->viewModel();
    model->zoom(1 / model->scale(), QPointF(0, 0));
    ERZoomControls *box = view->canvas()->zoomControls();
    QToolButton *zoomOut = box->zoomOutButton();
    field->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    // The unfocused picture, kept to prove that focus changes the button's look.
    const QImage unfocused = zoomOut->grab().toImage();

    // "Reset Layout" may come first.
    for (int tab = 0; tab < 3 && QApplication::focusWidget() != zoomOut; ++tab)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), zoomOut);
    const QImage focused = zoomOut->grab().toImage();
    QVERIFY2(focused != unfocused, "no visible focus indicator");
    // The ring lies just inside the button's edge.
    const QColor ring = zoomOut->palette().color(QPalette::Active, QPalette::Highlight);
    // One point in from the left edge at mid-height, scaled to device pixels so that the check
    // holds at any pixel ratio.
    const QColor edge = focused.pixelColor(QPoint(1, focused.height() / 2) * focused.devicePixelRatio());
    QVERIFY2(qAbs(edge.red() - ring.red()) <= 3 && qAbs(edge.green() - ring.green()) <= 3
                 && qAbs(edge.blue() - ring.blue()) <= 3,
             qPrintable(edge.name() + QStringLiteral(" is not the ring's ") + ring.name()));

    QTest::keyClick(zoomOut, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), box->zoomInButton());
    // Space on Zoom In gives 1.25; Shift+Backtab returns to Zoom Out, and Space there gives 1.25 ×
    // 0.8 = 1.0.
    QTest::keyClick(box->zoomInButton(), Qt::Key_Space);
    QCOMPARE(model->scale(), 1.25);
    QCOMPARE(box->percentageLabel()->text(), QStringLiteral("125%"));
    QTest::keyClick(box->zoomInButton(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), zoomOut);
    QTest::keyClick(zoomOut, Qt::Key_Space);
    QCOMPARE(model->scale(), 1.0);
}

void TestERCanvasView::zoomKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<qreal>("scale");
    const int ctrl = Qt::ControlModifier;
    // The keypad flag rides on Ctrl, and the zoom must still happen.
    const int keypad = Qt::ControlModifier | Qt::KeypadModifier;
    QTest::newRow("Ctrl++") << int(Qt::Key_Plus) << ctrl << 1.25;
    QTest::newRow("Ctrl+=, the key of + without Shift") << int(Qt::Key_Equal) << ctrl << 1.25;
    QTest::newRow("Ctrl+-") << int(Qt::Key_Minus) << ctrl << 0.8;
    QTest::newRow("Ctrl and the keypad's +") << int(Qt::Key_Plus) << keypad << 1.25;
    QTest::newRow("Ctrl and the keypad's -") << int(Qt::Key_Minus) << keypad << 0.8;
    // Without Ctrl, minus is not a zoom key and the scale stays at 1.
    QTest::newRow("- alone") << int(Qt::Key_Minus) << int(Qt::NoModifier) << 1.0;
}

void TestERCanvasView::zoomKeys()
{
    // The zoom keys act as the zoom box's buttons: about the canvas's
    // centre, whichever part of the diagram screen holds the focus.
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(qreal, scale);
    ERDiagramView view(shop(), connectionId, QStringLiteral("shop"));
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    ERDiagramViewModel *model = view.viewModel();
    ERZoomControls *box = view.canvas()->zoomControls();
    const QSizeF size = model->lastViewportSize();
    const QPointF centre(size.width() / 2, size.height() / 2);
    // One pass with focus on the canvas and one with focus on a zoom button. Each pass first
    // resets the scale to 1, so the row's scale is expected in both.
    for (QWidget *focus : std::initializer_list<QWidget *>{view.canvas(), box->zoomInButton()}) {
        model->zoom(1 / model->scale(), QPointF(0, 0));
        focus->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), focus);
        // The canvas centre must stay fixed, as it does for the buttons.
        const QPointF underCentre = (centre - model->offset()) / model->scale();
        QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(model->scale(), scale);
        // Compared through percentageText rather than a literal, since rows such as 0.8 need the
        // same rounding as the label.
        QCOMPARE(box->percentageLabel()->text(), ERZoomControls::percentageText(scale));
        QCOMPARE(underCentre * model->scale() + model->offset(), centre);
    }
}

void TestERCanvasView::zoomPercentage_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QString>("text");
    // "%.0f": exact halves go to the even neighbour.
    QTest::newRow("62.5 down to even") << 0.625 << "62%";
    QTest::newRow("37.5 up to even") << 0.375 << "38%";
    QTest::newRow("212.5 down to even") << 2.125 << "212%";
    QTest::newRow("156.25 down") << 1.5625 << "156%";
    QTest::newRow("smallest") << 0.15 << "15%";
}

void TestERCanvasView::zoomPercentage()
{
    QFETCH(qreal, scale);
    QFETCH(QString, text);
    CanvasFixture f;
    // Resetting to 1 first makes the second zoom land on exactly the row's scale.
    f.model.zoom(1 / f.model.scale(), QPointF(0, 0));
    f.model.zoom(scale, QPointF(0, 0));
    QCOMPARE(f.model.scale(), scale);
    QCOMPARE(f.canvas.zoomControls()->percentageLabel()->text(), text);
}

void TestERCanvasView::cardGeometryMatchesAnchors_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("0.5") << 0.5;
    QTest::newRow("1") << 1.0;
    QTest::newRow("2.75") << 2.75;
}

void TestERCanvasView::cardGeometryMatchesAnchors()
{
    QFETCH(qreal, scale);
    // Fractional positions and a fractional offset check that card edges are position × scale +
    // offset with no rounding.
    storeLayout(QStringLiteral("shop"), {{"customers", xy(500, 10)}, {"orders", xy(0, 30.5)}});
    CanvasFixture f;
    f.model.zoom(scale / f.model.scale(), QPointF(0, 0));
    f.model.setOffset(QPointF(3.25, -7.5));
    const QPointF offset = f.model.offset();
    for (const ERNode &node : f.model.nodes()) {
        const QRectF card = *f.canvas.cardRect(node);
        // As high as the header and the rows at this scale: the row lines add nothing.
        QCOMPARE(card.top(), offset.y() + node.position.y() * scale);
        // A 38-point header plus 26 points per row: customers at scale 2.75 is (38 + 52) × 2.75 =
        // 247.5 high.
        QCOMPARE(card.height(), (38 + 26 * node.columnCount) * scale);
        QCOMPARE(card.width(), 240 * scale);
        QCOMPARE(card.left(), offset.x() + node.position.x() * scale);
    }
    // The edge leaves orders.customer_id (row 1) at the middle of that row.
    const auto endpoints = f.model.edgeEndpointsAt(0);
    // Index 1 is taken to be orders, the second table in shop().
    const QRectF orders = *f.canvas.cardRect(f.model.nodes().at(1));
    // The edge leaves from the right edge of orders, 38 + 26 + 13 = 77 points below the card's
    // top: the header, all of row 0 and half of row 1.
    QCOMPARE(endpoints->first * scale + offset, QPointF(orders.right(), orders.top() + (38 + 26 + 13) * scale));
}

void TestERCanvasView::resetLayout()
{
    storeLayout(QStringLiteral("shop"), {{"customers", xy(900, 900)}, {"orders", xy(-50, 3)}});
    ERDiagramView view(shop(), connectionId, QStringLiteral("shop"));
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.windowTitle(), QStringLiteral("TarnelSQL \u2014 shop"));
    ERDiagramViewModel *model = view.viewModel();
    QCOMPARE(positionOf(*model, QStringLiteral("customers")), QPointF(900, 900));
    QCOMPARE(view.resetLayoutButton()->toolTip(), QStringLiteral("Reset Layout"));
    QVERIFY(QFile::exists(QStringLiteral(":/icons/arrow.trianglehead.2.clockwise.svg")));

    QSignalSpy saves(model, &ERDiagramViewModel::layoutSaved);
    // One click lays the cards out again and saves once.
    QTest::mouseClick(view.resetLayoutButton(), Qt::LeftButton);
    QCOMPARE(saves.size(), 1);
    QCOMPARE(positionOf(*model, QStringLiteral("customers")), QPointF(0, 0));
    // 130 below customers: its 90-point card plus 40.
    QCOMPARE(positionOf(*model, QStringLiteral("orders")), QPointF(0, 130));
    // Fitted into the canvas: the box (240 × 246) centred at scale 1.
    const QSizeF canvas = model->lastViewportSize();
    // Compared with the canvas widget's size, not with the 900 × 700 window, which also holds the
    // rest of the view.
    QCOMPARE(canvas, QSizeF(view.canvas()->size()));
    // The fit stays at 1 even though the 240 × 246 box is small beside the canvas; it does not
    // enlarge the cards.
    QCOMPARE(model->scale(), 1.0);
    // Centred: half of the spare width and half of the spare height fall on each side.
    QCOMPARE(model->offset(), QPointF((canvas.width() - 240) / 2, (canvas.height() - 246) / 2));
}

QTEST_MAIN(TestERCanvasView)
#include "tst_ercanvasview.moc"
