// Where the window opens: centred in the screen's available area where it fits, and on a screen
// narrower or lower than the window, against the area's left or top edge, so that the title bar
// and the port box stay on the screen.

#include "ScreenPlacement.h"
#include "FormFixture.h"
#include "TestRegistry.h"

#include <QScreen>
#include <QTest>

class ScreenPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void OpensInsideTheAvailableArea_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("topLeft");
        // The window's frame: 1381 x 701 and a title bar.
        QTest::newRow("1920 wide: centred") << QRect(0, 0, 1920, 1080) << QPoint(269, 180);
        QTest::newRow("1280 wide: from the left edge") << QRect(0, 0, 1280, 1024) << QPoint(0, 152);
        QTest::newRow("1366 x 768 under a top panel") << QRect(0, 27, 1366, 741) << QPoint(0, 38);
        QTest::newRow("a panel on the left") << QRect(64, 0, 1216, 800) << QPoint(64, 40);
        QTest::newRow("too low too") << QRect(0, 32, 1024, 568) << QPoint(0, 32);
        QTest::newRow("a second screen, right of the first")
            << QRect(1920, 0, 1280, 1024) << QPoint(1920, 152);
    }
    void OpensInsideTheAvailableArea() {
        QFETCH(QRect, available);
        QFETCH(QPoint, topLeft);
        const QRect placed = PlaceOnScreen(QSize(1381, 719), available);
        QCOMPARE(placed.topLeft(), topLeft);
        QCOMPARE(placed.size(), QSize(1381, 719));
        QVERIFY(available.contains(placed.topLeft()));
    }

    // The window itself, on whatever screen the tests have (the offscreen one is 800 x 600).
    void TheWindowsFrameStartsOnTheScreen() {
        TFormFixture f;
        const QScreen *screen = f.Form->screen();
        QVERIFY(screen);
        QVERIFY2(screen->availableGeometry().contains(f.Form->frameGeometry().topLeft()),
                 qPrintable(QStringLiteral("frame at %1,%2")
                                .arg(f.Form->frameGeometry().x())
                                .arg(f.Form->frameGeometry().y())));
    }
};

REGISTER_TEST(ScreenPlacementTest);
#include "ScreenPlacementTest.moc"
