// The window's controls: all there under their design names, inside the window and their boxes,
// in the stand-in faces, and every text fitting its place.

#include "DisplayChecks.h"
#include "FormFixture.h"
#include "MainFormLayout.h"
#include "TestRegistry.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSet>
#include <QStyle>
#include <QTest>

namespace {

QString TwoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QStringList DesignNames() {
    QStringList names{"Label1",         "cbPort",   "ComShape",     "lPortStatus",
                      "lCTS",           "lDSR",     "lCARRIER",     "lRING",
                      "Label64",        "Label65",  "Label66",      "Label2",
                      "lSignalType",    "Label57",  "lData",        "lReceivingDatas",
                      "Label55",        "lDataNbr", "Label56",      "lPulseWidth",
                      "cbUpdateSystem", "Memo1",    "lDigitalData", "Label49",
                      "Label51",        "Label54",  "lDayOfWeek",   "lDay",
                      "Label33",        "lMonth",   "Label50",      "lYear",
                      "lMonthStr",      "lHour",    "Label3",       "lMinute",
                      "Label28",        "lSecond",  "Image1",       "Bevel1",
                      "lSysDate",       "lSysTime", "lTimeZone",    "mDataInfo1",
                      "mDataInfo2",     "Label61",  "Label62"};
    for (int box = 1; box <= kGroupBoxCount; ++box)
        names.append(QStringLiteral("GroupBox%1").arg(box));
    for (int bit = 0; bit < 60; ++bit)
        names.append("l" + TwoDigits(bit));
    for (int second = 0; second < 60; second += 5)
        names.append(QStringLiteral("lPos%1").arg(second));
    return names;
}

// Where the glyphs of text land in the label, as QLabel aligns a single line.
QRectF GlyphExtent(const QLabel *label, const QString &text) {
    const QFontMetricsF metrics(label->font());
    const QRect line =
        QStyle::alignedRect(Qt::LeftToRight, label->alignment(),
                            metrics.size(Qt::TextSingleLine, text).toSize(), label->contentsRect());
    return metrics.tightBoundingRect(text).translated(line.left(), line.top() + metrics.ascent());
}

bool Encloses(const QRectF &outer, const QRectF &inner) {
    return inner.left() >= outer.left() && inner.right() <= outer.right() &&
           inner.top() >= outer.top() && inner.bottom() <= outer.bottom();
}

} // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void ClientAreaIsFixedWithOnlyMinimiseAndClose() {
        TFormFixture f;
        QCOMPARE(f.Form->size(), QSize(1381, 701));
        QCOMPARE(f.Form->minimumSize(), f.Form->maximumSize());
        const Qt::WindowFlags flags = f.Form->windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
    }

    void EveryDesignControlExistsOnceUnderItsName() {
        TFormFixture f;
        QMultiHash<QString, QWidget *> byName;
        for (QWidget *w : f.Form->findChildren<QWidget *>())
            if (!w->objectName().isEmpty()) byName.insert(w->objectName(), w);
        for (const QString &name : DesignNames())
            QVERIFY2(byName.count(name) == 1, qPrintable(name));
        for (const QString &name : byName.uniqueKeys())
            QVERIFY2(byName.count(name) == 1 || name.startsWith("qt_"), qPrintable(name));
    }

    void EveryControlLiesInsideItsParentAndTheWindow() {
        TFormFixture f;
        for (const QString &name : DesignNames()) {
            const QWidget *w = f.Control(qPrintable(name));
            QVERIFY2(w->parentWidget()->rect().contains(w->geometry()), qPrintable(name));
            const QRect inForm(w->mapTo(f.Form.get(), QPoint(0, 0)), w->size());
            QVERIFY2(f.Form->rect().contains(inForm), qPrintable(name));
        }
    }

    void GroupBoxesDoNotOverlap() {
        TFormFixture f;
        for (int a = 0; a < kGroupBoxCount; ++a)
            for (int b = a + 1; b < kGroupBoxCount; ++b)
                QVERIFY2(!f.Form->GroupBoxes[a]->geometry().intersects(
                             f.Form->GroupBoxes[b]->geometry()),
                         qPrintable(f.Form->GroupBoxes[a]->objectName() + " and " +
                                    f.Form->GroupBoxes[b]->objectName()));
    }

    // Each bit's label stands in its box, one row per bit in bit order, its explanation on the
    // same row; the colour it returns to at a reset is the colour of the box it stands in.
    void BitLabelsStandInRowsOfTheirBoxesBesideTheirExplanations() {
        TFormFixture f;
        for (int bit = 0; bit < 60; ++bit) {
            const QLabel *label = f.Form->BitLabel(bit);
            QCOMPARE(label->objectName(), "l" + TwoDigits(bit));
            QCOMPARE(label->text(), ":" + TwoDigits(bit));
            const auto *box = qobject_cast<const QGroupBox *>(label->parentWidget());
            QVERIFY(box);
            QCOMPARE(ColorFromBgr(BitBoxColor(bit)), box->palette().color(QPalette::Window));
            QCOMPARE(Background(label),
                     bit <= 14 ? box->palette().color(QPalette::Window) : QColor());
            if (bit > 0 && f.Form->BitLabel(bit - 1)->parentWidget() == box)
                QCOMPARE(label->y() - f.Form->BitLabel(bit - 1)->y(), 20);
            else
                QCOMPARE(label->y(), 20);

            const auto *explanation = box->findChild<QLabel *>("lExplanation" + TwoDigits(bit));
            if (bit >= 1 && bit <= 14) {
                QVERIFY(!explanation);
                QCOMPARE(box, f.Form->Memo1->parentWidget());
                continue;
            }
            QVERIFY2(explanation, qPrintable(label->objectName()));
            QCOMPARE(explanation->y(), label->y());
            QVERIFY(explanation->x() > label->geometry().right());
        }
    }

    void DesignFacesResolveToInstalledStandIns_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        QTest::newRow("form") << "Label1"
                              << "Liberation Sans" << 11 << true;
        QTest::newRow("port box") << "cbPort"
                                  << "Liberation Sans" << 11 << false;
        QTest::newRow("box caption") << "GroupBox2"
                                     << "Liberation Sans" << 14 << true;
        QTest::newRow("explanation") << "lExplanation21"
                                     << "Liberation Sans" << 11 << true;
        QTest::newRow("bit string") << "lDigitalData"
                                    << "Liberation Mono" << 11 << true;
        QTest::newRow("position mark") << "lPos55"
                                       << "Liberation Mono" << 11 << true;
        QTest::newRow("heading") << "Label51"
                                 << "Liberation Sans Narrow" << 16 << true;
        QTest::newRow("weekday") << "lDayOfWeek"
                                 << "Carlito" << 37 << true;
        QTest::newRow("date") << "lYear"
                              << "Carlito" << 48 << true;
        QTest::newRow("system") << "lSysTime"
                                << "Carlito" << 21 << true;
        QTest::newRow("log") << "mDataInfo2"
                             << "Liberation Sans" << 13 << false;
    }
    void DesignFacesResolveToInstalledStandIns() {
        QFETCH(QString, control);
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        TFormFixture f;
        const QWidget *w = f.Control(qPrintable(control));
        const QFontInfo info(w->font());
        QCOMPARE(info.family(), family);
        QCOMPARE(info.pixelSize(), pixels);
        QCOMPARE(info.bold(), bold);
    }

    // The widest text each changing label will show, and every label's own caption.
    void TextsFitTheirPlaces_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::newRow("weekday") << "lDayOfWeek"
                                 << "Wednesday";
        QTest::newRow("month name") << "lMonthStr"
                                    << "September";
        QTest::newRow("day") << "lDay"
                             << "28";
        QTest::newRow("month") << "lMonth"
                               << "08";
        QTest::newRow("year") << "lYear"
                              << "2088";
        QTest::newRow("hour") << "lHour"
                              << "08";
        QTest::newRow("minute") << "lMinute"
                                << "58";
        QTest::newRow("second") << "lSecond"
                                << "58";
        QTest::newRow("close text") << "lPortStatus"
                                    << "Close /dev/ttyUSB0";
        QTest::newRow("polarity") << "lSignalType"
                                  << "positive";
        QTest::newRow("status") << "lReceivingDatas"
                                << "NOK";
        QTest::newRow("bit") << "lData"
                             << "E";
        QTest::newRow("bit number") << "lDataNbr"
                                    << "58";
        QTest::newRow("pulse width") << "lPulseWidth"
                                     << "248";
        QTest::newRow("system date") << "lSysDate"
                                     << "28.08.2088";
        QTest::newRow("system time") << "lSysTime"
                                     << "08:58:58";
        QTest::newRow("time zone") << "lTimeZone"
                                   << "UTC:+14";
    }
    void TextsFitTheirPlaces() {
        QFETCH(QString, control);
        QFETCH(QString, text);
        TFormFixture f;
        const auto *label = f.Control<QLabel>(qPrintable(control));
        QVERIFY(Encloses(label->rect(), GlyphExtent(label, text)));
    }

    // The bit string's label: every length fits, and only the last two seconds' symbols reach
    // over GroupBox12 (whose labels a new symbol would repaint otherwise). Before them it keeps
    // one width, so that a new symbol resizes nothing.
    void BitStringLabelGrowsWithItsText() {
        TFormFixture f;
        QLabel *label = f.Form->lDigitalData;
        const QRect box = f.Control("GroupBox12")->geometry();
        ShowBitString(label, {});
        const int restWidth = label->width();
        for (int symbols = 1; symbols <= 60; ++symbols) {
            const QString bits = QStringList(symbols, "E").join("-");
            ShowBitString(label, bits);
            QCOMPARE(label->text(), bits);
            QCOMPARE(label->pos(), QPoint(20, 543));
            QVERIFY2(Encloses(label->rect(), GlyphExtent(label, bits)), qPrintable(bits));
            QCOMPARE(label->geometry().intersects(box), symbols >= 59);
            if (symbols < 59) QCOMPARE(label->width(), restWidth);
        }
        ShowBitString(label, {});
        QVERIFY(label->text().isEmpty());
        QVERIFY(!label->geometry().intersects(box));
    }

    void EveryLabelFitsItsCaption() {
        TFormFixture f;
        for (const QLabel *label : f.Form->findChildren<QLabel *>())
            QVERIFY2(Encloses(label->rect(), GlyphExtent(label, label->text())),
                     qPrintable(label->objectName()));
    }

    void LogLineOfSeventeenCharactersTakesOneLine() {
        TFormFixture f;
        for (QPlainTextEdit *log : {f.Form->mDataInfo1, f.Form->mDataInfo2}) {
            const qreal room = log->viewport()->width() - 2 * log->document()->documentMargin();
            QVERIFY(QFontMetricsF(log->font()).horizontalAdvance(":07     1     196") < room);
        }
    }

    // Two characters per second: the symbol of second s is character 2 s of the bit string.
    void PositionMarksStandOverTheirSecondsSymbols() {
        TFormFixture f;
        const QLabel *bits = f.Form->lDigitalData;
        const QFontMetricsF metrics(bits->font());
        for (int second = 0; second < 60; second += 5) {
            const QLabel *mark = f.Form->PositionMark(second);
            QCOMPARE(mark->objectName(), QStringLiteral("lPos%1").arg(second));
            const qreal symbol = bits->x() + metrics.horizontalAdvance(QString(2 * second, '0'));
            QVERIFY2(symbol >= mark->x() &&
                         symbol + metrics.horizontalAdvance('0') <= mark->geometry().right() + 1,
                     qPrintable(mark->objectName()));
        }
    }
};

REGISTER_TEST(LayoutTest);
#include "LayoutTest.moc"
