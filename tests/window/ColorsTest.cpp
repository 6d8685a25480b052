// The design's colours are 0xBBGGRR: blue in the high byte, red in the low one.

#include "Colors.h"
#include "ColorLabel.h"
#include "TestRegistry.h"

#include <QImage>
#include <QLabel>
#include <QTest>

class ColorsTest : public QObject {
    Q_OBJECT

private slots:
    // The columns are declared as uint and QColor because QFETCH needs exactly the type of the
    // column. Rows with three different channels catch a mix-up that pure red or blue might not:
    // 255, 186, 117 has to come from 0x75BAFF, and read without the swap it would give 117, 186,
    // 255.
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

    // A plain label does not paint its Window colour until autoFillBackground is on, so setting
    // the background has to switch that on as well. The background is checked after the font
    // colour was set, which shows that the second call keeps what the first one stored.
    void BackgroundIsFilledAndFontColouredOnlyWhereAsked() {
        QLabel label;
        QVERIFY(!label.autoFillBackground());
        SetBackgroundColor(&label, clSilver);
        SetFontColor(&label, clBlue);
        QVERIFY(label.autoFillBackground());
        QCOMPARE(label.palette().color(QPalette::Window), QColor(192, 192, 192));
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    }

    // The labels the display recolours keep their colours to themselves; they must look exactly
    // like a label coloured through its palette, in every way the window lays its labels out.
    void ColourLabelDrawsAsAPaletteColouredLabel_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<uint>("ink");
        QTest::addColumn<int>("fill"); // a TColor, or -1 for none
        QTest::addColumn<bool>("enabled");
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        const int centre = Qt::AlignCenter;
        // The rows differ in what could make the two drawings diverge: alignment, a line break,
        // margins, no fill and the disabled state, which Qt draws from another colour group. With
        // red on red the text must vanish in both.
        QTest::newRow("bit on white")
            << ":07" << left << QMargins() << uint(clBlue) << int(clWhite) << true;
        QTest::newRow("centred, red")
            << "1" << centre << QMargins() << uint(clRed) << int(clRed) << true;
        QTest::newRow("ink only") << "CTS" << centre << QMargins() << uint(clBlack) << -1 << true;
        QTest::newRow("two lines")
            << "Pulse\nwidth" << left << QMargins() << uint(clMaroon) << int(clSilver) << true;
        QTest::newRow("ink margins")
            << "/" << left << QMargins(3, 0, 2, 0) << uint(clBlack) << int(clYellow) << true;
        QTest::newRow("disabled") << "RI" << centre << QMargins() << uint(clGray) << int(clSilver)
                                  << false;
    }
    void ColourLabelDrawsAsAPaletteColouredLabel() {
        QFETCH(QString, text);
        QFETCH(int, alignment);
        QFETCH(QMargins, margins);
        QFETCH(uint, ink);
        QFETCH(int, fill);
        QFETCH(bool, enabled);
        // The parent is filled with a colour that no row uses, so a label that fills when it
        // should not, or leaves part of its area unfilled, differs visibly from the other.
        QWidget parent;
        parent.setAutoFillBackground(true);
        parent.setPalette(QPalette(Qt::darkCyan));
        QLabel plain(text, &parent);
        TColorLabel own(text, &parent);
        // Both labels go through the same calls as QLabel pointers, so the colour setters have to
        // reach the colours kept in the TColorLabel from its base type.
        for (QLabel *label : {&plain, static_cast<QLabel *>(&own)}) {
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::Alignment(alignment));
            label->setContentsMargins(margins);
            label->setGeometry(0, 0, 60, 40);
            label->setEnabled(enabled);
            SetFontColor(label, ink);
            if (fill >= 0) SetBackgroundColor(label, TColor(fill));
        }
        QVERIFY(!own.autoFillBackground()); // coloured without its palette
        // An invalid QColor stands for no fill, which is what the ink only row expects.
        QCOMPARE(own.Ink(), ColorFromBgr(ink));
        QCOMPARE(own.Fill(), fill >= 0 ? ColorFromBgr(TColor(fill)) : QColor());
        // The labels are 60 wide, so moving one to 70 leaves a gap of 10 and a picture 130 wide
        // holds both. Drawn in one grab, they share the same background and rendering, and the two
        // cut-outs must match pixel for pixel.
        own.move(70, 0);
        const QImage picture = parent.grab(QRect(0, 0, 130, 40)).toImage();
        QCOMPARE(picture.copy(70, 0, 60, 40), picture.copy(0, 0, 60, 40));
    }
};

// The moc file is included after this because the Q_OBJECT class is defined in a source file, and
// the generated code needs its full definition.
REGISTER_TEST(ColorsTest);
#include "ColorsTest.moc"
