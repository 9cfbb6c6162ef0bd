/*
 * Qt Test cases for the action bar, the action button and its style, and the symbol icons. Most
 * cases show a widget, wait until it is exposed, then check geometry or sample rendered pixels:
 * the bar's fixed height, its divider rows, its padding, icon centring, and the cut-out marks of
 * filled symbols. The colour cases read ActionButtonStyle for every mix of active, pressed and
 * hovered, and check hover and click handling on a real button.
 */
#include "ui/ActionBar.h"
#include "ui/ActionButton.h"
#include "ui/ActionButtonStyle.h"
#include "ui/ActionIcon.h"
#include "ui/LayoutMetrics.h"
#include "ui/SymbolView.h"
#include "ui/TextColors.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

class TestActionBlocks : public QObject
{
    Q_OBJECT

private:
    // A fixed white and black palette, so that pixel and colour comparisons do not depend on the
    // platform's theme.
    static QPalette plainPalette()
    {
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        return palette;
    }

private slots:
    // Only `top` and `bottom` change a horizontal edge; `leading` and `trailing` must leave both
    // the top row and the bottom row untouched.
    void barDivider_data()
    {
        QTest::addColumn<ActionBar::Separator>("separator");
        QTest::addColumn<bool>("top");
        QTest::addColumn<bool>("bottom");
        QTest::newRow("none") << ActionBar::Separator::none << false << false;
        QTest::newRow("top") << ActionBar::Separator::top << true << false;
        QTest::newRow("leading") << ActionBar::Separator::leading << false << false;
        QTest::newRow("bottom") << ActionBar::Separator::bottom << false << true;
        QTest::newRow("trailing") << ActionBar::Separator::trailing << false << false;
    }

    // The divider is drawn over the edge it belongs to and nowhere else, and
    // never changes the bar's height.
    void barDivider()
    {
        QFETCH(ActionBar::Separator, separator);
        QFETCH(bool, top);
        QFETCH(bool, bottom);
        ActionBar bar(separator);
        bar.setPalette(plainPalette());
        bar.addWidget(makeActionIconButton(QStringLiteral("plus"), QStringLiteral("Add"), &bar));
        bar.addStretch();
        bar.resize(200, 60);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // The bar was resized to 60 px high, yet it must stay at 38.
        QCOMPARE(bar.height(), 38);

        QImage image(bar.size(), QImage::Format_ARGB32);
        bar.render(&image);
        // Row 19 (38 / 2) at x 150, past the button and inside the stretch, is the background
        // reference.
        const QRgb background = image.pixel(150, 19);
        // Rows 0 and 37 are the edges; rows 1 and 36 must match the background, so a divider is
        // one pixel thick.
        QCOMPARE(image.pixel(150, 0) != background, top);
        QCOMPARE(image.pixel(150, 37) != background, bottom);
        QCOMPARE(image.pixel(150, 1), background);
        QCOMPARE(image.pixel(150, 36), background);
    }

    void barPaddingAroundSingleChild()
    {
        ActionBar bar(ActionBar::Separator::none);
        auto *button = makeActionIconButton(QStringLiteral("minus"), QStringLiteral("Remove"), &bar);
        bar.addWidget(button);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // adjustSize() shrinks the bar to its size hint, so the checks below measure its own
        // padding.
        bar.adjustSize();
        QCOMPARE(bar.height(), 38);
        QCOMPARE(button->size(), QSize(28, 28));
        // A 6 px margin on each side of the 28 px button, so the bar is 6 + 28 + 6 = 40 px wide.
        QCOMPARE(button->x(), 6);
        QCOMPARE(bar.width() - button->geometry().right() - 1, 6);
        // The button is centred vertically: (38 − 28) / 2 = 5.
        QCOMPARE(button->y(), (38 - 28) / 2);
    }

    // `foreground` names one of four expected colours, resolved in styleColours(); `highlight`
    // says whether the background is tinted.
    void styleColours_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QString>("foreground"); // secondary, primary, active, activeFaded
        QTest::addColumn<bool>("highlight");
        QTest::newRow("rest") << false << false << false << "secondary" << false;
        QTest::newRow("hovered") << false << false << true << "primary" << true;
        QTest::newRow("pressed") << false << true << false << "primary" << true;
        QTest::newRow("pressed hovered") << false << true << true << "primary" << true;
        QTest::newRow("active rest") << true << false << false << "active" << false;
        QTest::newRow("active hovered") << true << false << true << "active" << true;
        // When active, pressing fades the active colour; hovering alone keeps it at full strength.
        QTest::newRow("active pressed") << true << true << false << "activeFaded" << true;
        QTest::newRow("active pressed hovered") << true << true << true << "activeFaded" << true;
    }

    void styleColours()
    {
        QFETCH(bool, active);
        QFETCH(bool, pressed);
        QFETCH(bool, hovered);
        QFETCH(QString, foreground);
        QFETCH(bool, highlight);
        const QPalette palette = plainPalette();
        ActionButtonStyle style;
        // The active state is produced by setting activeColor; otherwise it stays unset.
        if (active)
            style.activeColor = QColor(Qt::red);

        QColor expected;
        if (foreground == "secondary")
            expected = TextColors::secondary(palette);
        else if (foreground == "primary")
            expected = TextColors::primary(palette);
        else if (foreground == "active")
            expected = QColor(Qt::red);
        else
            expected = QColor::fromRgbF(1, 0, 0, 0.7f);
        const QColor actual = style.foreground(palette, pressed, hovered);
        // rgb() drops alpha, so alpha is compared separately, within 0.01.
        QCOMPARE(actual.rgb(), expected.rgb());
        QVERIFY(qAbs(actual.alphaF() - expected.alphaF()) < 0.01);

        const QColor fill = style.background(palette, pressed, hovered);
        if (highlight) {
            // The highlight is the secondary text colour at 15 % of its own alpha: a secondary
            // alpha of 0.6, for example, gives 0.09.
            QCOMPARE(fill.rgb(), TextColors::secondary(palette).rgb());
            QVERIFY(qAbs(fill.alphaF() - TextColors::secondary(palette).alphaF() * 0.15) < 0.01);
        } else {
            QCOMPARE(fill.alpha(), 0);
        }
    }

    // Hover comes from the pointer entering and leaving; a click still clicks.
    void buttonTracksHoverAndClicks()
    {
        QWidget window;
        window.resize(100, 60);
        auto *button = makeActionIconButton(QStringLiteral("plus"), QStringLiteral("New Connection"), &window);
        button->move(10, 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(button->toolTip(), QStringLiteral("New Connection"));
        QVERIFY(!button->isHovered());
        QCOMPARE(button->currentBackground().alpha(), 0);

        // The local point (5, 5) becomes (15, 15) in the window and on screen, because the button
        // sits at (10, 10).
        QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
        QApplication::sendEvent(button, &enter);
        QVERIFY(button->isHovered());
        QVERIFY(button->currentBackground().alpha() > 0);
        QCOMPARE(button->currentForeground().rgb(), TextColors::primary(button->palette()).rgb());

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        QVERIFY(!button->isHovered());

        QSignalSpy clicked(button, &ActionButton::clicked);
        // (14, 14) lies inside the 28 × 28 button.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(14, 14));
        QCOMPARE(clicked.count(), 1);

        // After the leave event the button is at rest, so the active colour shows unfaded.
        button->setActiveColor(QColor(Qt::red));
        QCOMPARE(button->currentForeground(), QColor(Qt::red));
    }

    void iconIsCentredInSquare_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::newRow("plus") << "plus";
        QTest::newRow("arrow.clockwise") << "arrow.clockwise";
        QTest::newRow("unknown symbol") << "no.such.symbol";
    }

    void iconIsCentredInSquare()
    {
        QFETCH(QString, symbol);
        const QIcon icon = actionIcon(symbol);
        // A device pixel ratio of 1.0 makes one pixel one point, so the bounds below are in
        // points.
        const QPixmap pixmap = icon.pixmap(QSize(28, 28), 1.0);
        QCOMPARE(pixmap.deviceIndependentSize().toSize(), QSize(28, 28));
        const QImage image = pixmap.toImage();
        // The bounds start inverted, so the first opaque pixel sets all four; `right` stays −1
        // when nothing is drawn.
        int left = 28, right = -1, top = 28, bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) == 0)
                    continue;
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
        if (symbol == "no.such.symbol") {
            QCOMPARE(right, -1); // nothing drawn, still a 28 × 28 label
            return;
        }
        // The 16-point symbol keeps its size and sits in the middle.
        QVERIFY(right - left + 1 <= 16);
        QVERIFY(bottom - top + 1 <= 16);
        // 28 − 16 leaves 12 px, 6 on each side, so opaque pixels lie in 6…21 (6 + 16 − 1).
        QVERIFY(left >= 6 && right <= 21);
        QVERIFY(top >= 6 && bottom <= 21);
    }

    void filledSymbolKeepsItsInnerMark_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::newRow("clear button of the picker") << "xmark.circle.fill";
        QTest::newRow("error banner") << "exclamationmark.triangle.fill";
        QTest::newRow("remove button of a new column") << "minus.circle.fill";
    }

    // The inner mark of a filled symbol (the cross, the "!", the bar) is cut
    // out of its shape: drawn on a white window, the mark shows white while
    // the shape around it has the tint.
    void filledSymbolKeepsItsInnerMark()
    {
        QFETCH(QString, symbol);
        QWidget window;
        window.setPalette(plainPalette());
        window.setAutoFillBackground(true);
        window.resize(64, 64);
        auto *view = new SymbolView(symbol, 32, &window);
        view->setColor(QColor(0, 90, 200));
        view->setGeometry(16, 16, 32, 32);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // `scale` accounts for high-DPI grabs, where the 64-point window comes back wider than 64
        // pixels.
        const qreal scale = image.width() / 64.0;
        // A point of the 16-unit symbol, drawn twice as large at (16, 16).
        const auto at = [&](qreal x, qreal y) {
            // For example, at(8, 4) at scale 1 reads pixel (32, 24).
            return QColor(image.pixel(qRound((16 + x * 2) * scale), qRound((16 + y * 2) * scale)));
        };
        const auto near = [](const QColor &a, const QColor &b) {
            // A tolerance of 8 per channel absorbs antialiasing.
            return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
        };
        const QColor shape = at(8, 4); // inside the shape, clear of the mark
        const QColor mark = at(8, 8);  // on the mark
        QVERIFY2(near(shape, QColor(0, 90, 200)), qPrintable(shape.name()));
        QVERIFY2(near(mark, QColor(Qt::white)), qPrintable(mark.name()));
    }
};

// QTEST_MAIN creates the QApplication that these widget tests need, then runs every private slot.
QTEST_MAIN(TestActionBlocks)
#include "tst_actionblocks.moc"
