#include "ui/ConfirmationBox.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

class TestConfirmationBox : public QObject
{
    Q_OBJECT
private slots:
    void staysWideEnoughForItsTitle_data();
    void staysWideEnoughForItsTitle();
};

void TestConfirmationBox::staysWideEnoughForItsTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::newRow("short question, short message")
        << QStringLiteral("Delete this row?") << QStringLiteral("This action cannot be undone.");
    QTest::newRow("long question")
        << QStringLiteral("Delete \"Production analytics warehouse replica eu-west\"?")
        << QStringLiteral("This will remove the saved connection. The database itself will not be affected.");
}

// The message box lays itself out again after it is shown (a layout request
// arrives once the window is on screen); the widening must survive that, or
// the desktop cuts the title in the middle.
void TestConfirmationBox::staysWideEnoughForItsTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, message);
    ConfirmationBox box(title, message, QStringLiteral("Delete"));
    box.open();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTest::qWait(50);
    int wanted = ConfirmationBox::widthForTitle(title);
    wanted = qMin(wanted, box.screen()->availableGeometry().width());
    QVERIFY2(box.width() >= wanted, qPrintable(QStringLiteral("%1 < %2").arg(box.width()).arg(wanted)));

    // A second showing keeps the width too.
    box.reject();
    box.open();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTest::qWait(50);
    QVERIFY2(box.width() >= wanted, qPrintable(QStringLiteral("%1 < %2").arg(box.width()).arg(wanted)));
}

QTEST_MAIN(TestConfirmationBox)
#include "tst_confirmationbox.moc"
