// The design's colours are 0xBBGGRR: blue in the high byte, red in the low one.

#include "Colors.h"
#include "TestRegistry.h"

#include <QLabel>
#include <QTest>

class ColorsTest : public QObject {
    Q_OBJECT

private slots:
    void BgrValuesBecomeTheirRgbColours_data() {
        QTest::addColumn<uint>("bgr");
        QTest::addColumn<QColor>("rgb");
        QTest::newRow("red") << uint(clRed) << QColor(255, 0, 0);
        QTest::newRow("blue") << uint(clBlue) << QColor(0, 0, 255);
        QTest::newRow("maroon") << uint(clMaroon) << QColor(128, 0, 0);
        QTest::newRow("orange") << uint(clAutoUpdateOn) << QColor(255, 186, 117);
        QTest::newRow("light blue") << uint(clDataBox) << QColor(183, 211, 242);
        QTest::newRow("grey green") << uint(clStartOfTime) << QColor(201, 224, 201);
        QTest::newRow("light orange") << uint(clEndOfMinute) << QColor(255, 198, 170);
    }
    void BgrValuesBecomeTheirRgbColours() {
        QFETCH(uint, bgr);
        QFETCH(QColor, rgb);
        QCOMPARE(ColorFromBgr(bgr), rgb);
    }

    void BackgroundIsFilledAndFontColouredOnlyWhereAsked() {
        QLabel label;
        QVERIFY(!label.autoFillBackground());
        SetBackgroundColor(&label, clSilver);
        SetFontColor(&label, clBlue);
        QVERIFY(label.autoFillBackground());
        QCOMPARE(label.palette().color(QPalette::Window), QColor(192, 192, 192));
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    }
};

REGISTER_TEST(ColorsTest);
#include "ColorsTest.moc"
