// The live display of the decoder's events: every new bit in the top row, the legend, the bit
// string and the logs; frame ends in the status only; the line indicators, repainted only when a
// line changes.

#include "DisplayChecks.h"
#include "FormFixture.h"
#include "TestRegistry.h"

#include <QGroupBox>
#include <QHash>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

#include <algorithm>

namespace {

// Records where each widget of a window is repainted: the union of its paint events' regions, in
// the window's coordinates.
class TPaintRecorder : public QObject {
public:
    explicit TPaintRecorder(QWidget *window) : FWindow(window) {
        window->installEventFilter(this);
        for (QWidget *w : window->findChildren<QWidget *>())
            w->installEventFilter(this);
    }
    QHash<const QWidget *, QRegion> Painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            auto *widget = static_cast<QWidget *>(watched);
            const QPoint offset = widget->mapTo(FWindow, QPoint(0, 0));
            Painted[widget] += static_cast<QPaintEvent *>(event)->region().translated(offset);
        }
        return false;
    }

private:
    QWidget *FWindow;
};

} // namespace

class LiveDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void NewBitShowsSymbolNumberWidthLegendAndLog_data() {
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("valid");
        QTest::addColumn<int>("value");
        QTest::addColumn<uint>("width");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<uint>("font");
        QTest::addColumn<uint>("background");
        QTest::addColumn<uint>("legendBackground");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("valid 0 at second 0")
            << 0 << 1 << 0 << 103u << "0" << uint(clBlue) << uint(clSilver) << uint(clWhite)
            << ":00     0     103";
        QTest::newRow("valid 1 at second 7")
            << 7 << 1 << 1 << 196u << "1" << uint(clFuchsia) << uint(clSilver) << uint(clWhite)
            << ":07     1     196";
        QTest::newRow("bad bit at second 33") << 33 << 0 << 0 << 152u << "E" << uint(clWhite)
                                              << uint(clRed) << uint(clRed) << ":33     E     152";
        QTest::newRow("minute mark") << 59 << 1 << 1 << 0u << "1" << uint(clFuchsia)
                                     << uint(clSilver) << uint(clWhite) << ":59     1     0";
        QTest::newRow("valid 0 at second 55")
            << 55 << 1 << 0 << 95u << "0" << uint(clBlue) << uint(clSilver) << uint(clWhite)
            << ":55     0     95";
    }
    void NewBitShowsSymbolNumberWidthLegendAndLog() {
        QFETCH(int, second);
        QFETCH(int, valid);
        QFETCH(int, value);
        QFETCH(uint, width);
        QFETCH(QString, symbol);
        QFETCH(uint, font);
        QFETCH(uint, background);
        QFETCH(uint, legendBackground);
        QFETCH(QString, logLine);
        TFormFixture f;
        TMainForm &w = *f.Form;
        const QColor restingFont = FontColor(w.BitLabel(second));
        w.ShowData(NewBitRecord(second, valid, value, width));

        QCOMPARE(w.lReceivingDatas->text(), "NEW");
        QCOMPARE(w.lData->text(), symbol);
        QCOMPARE(FontColor(w.lData), Bgr(font));
        QCOMPARE(Background(w.lData), Bgr(background));
        QCOMPARE(w.lDataNbr->text(), QString::number(second));
        QCOMPARE(w.lPulseWidth->text(), QString::number(width));
        QCOMPARE(FontColor(w.BitLabel(second)), Bgr(font));
        QCOMPARE(Background(w.BitLabel(second)), Bgr(legendBackground));
        QCOMPARE(w.lDigitalData->text(), symbol);
        QPlainTextEdit *log = second < 30 ? w.mDataInfo1 : w.mDataInfo2;
        QPlainTextEdit *other = second < 30 ? w.mDataInfo2 : w.mDataInfo1;
        QCOMPARE(LogLines(log), QStringList{logLine});
        QVERIFY(other->toPlainText().isEmpty());
        for (int mark = 0; mark < 60; mark += 5)
            QCOMPARE(w.PositionMark(mark)->isVisibleTo(&w), mark == second);
        for (int other = 0; other < 60; ++other)
            if (other != second) QCOMPARE(FontColor(w.BitLabel(other)), restingFont);
    }

    // A whole frame: two characters per second in the bit string, each second's line in the
    // log of its half minute, every position mark shown.
    void FrameBuildsBitStringAndLogsSecondBySecond() {
        TFormFixture f;
        TMainForm &w = *f.Form;
        QStringList symbols, first, second;
        for (int n = 0; n < 60; ++n) {
            const int valid = n % 7 == 3 && n < 59 ? 0 : 1;
            const int value = valid && n % 2;
            const std::uint32_t width = valid ? (value ? 190 : 95) : 245;
            w.ShowData(NewBitRecord(n, valid, value, width));
            const QString symbol = valid ? QString::number(value) : "E";
            symbols.append(symbol);
            (n < 30 ? first : second)
                .append(QStringLiteral(":%1     %2     %3")
                            .arg(n, 2, 10, QLatin1Char('0'))
                            .arg(symbol)
                            .arg(width));
        }
        QCOMPARE(w.lDigitalData->text(), symbols.join("-"));
        QCOMPARE(w.lDigitalData->text().size(), 119);
        QCOMPARE(LogLines(w.mDataInfo1), first);
        QCOMPARE(LogLines(w.mDataInfo2), second);
        for (int mark = 0; mark < 60; mark += 5)
            QVERIFY(w.PositionMark(mark)->isVisibleTo(&w));
        QCOMPARE(FontColor(w.BitLabel(3)), Bgr(clWhite));
        QCOMPARE(FontColor(w.BitLabel(59)), Bgr(clFuchsia));
    }

    // A symbol in the middle of the minute repaints the labels it changes (with the computer's
    // time) and, under the bit string, the form: no legend box, no label it holds, not Bevel1,
    // and the form nowhere else (the changing labels paint their own background).
    void NewBitRepaintsOnlyWhatItChanges() {
        TFormFixture f;
        TMainForm &w = *f.Form;
        f.ShowActive();
        for (int n = 0; n < 31; ++n)
            w.ShowData(NewBitRecord(n, 1, n % 2, n % 2 ? 195 : 95));
        QCoreApplication::processEvents();

        TPaintRecorder recorder(&w);
        f.Now = f.Now.addSecs(1);
        w.ShowData(NewBitRecord(31, 1, 1, 190));
        QCoreApplication::processEvents();

        for (const QWidget *changed :
             {w.lDigitalData, w.lDataNbr, w.lPulseWidth, w.BitLabel(31), w.lSysTime})
            QVERIFY2(recorder.Painted.contains(changed), qPrintable(changed->objectName()));
        QVERIFY(recorder.Painted.contains(&w));
        QCOMPARE(recorder.Painted[&w].subtracted(QRegion(w.lDigitalData->geometry())), QRegion());
        for (auto it = recorder.Painted.cbegin(); it != recorder.Painted.cend(); ++it) {
            const QWidget *widget = it.key();
            const bool inLegend =
                std::any_of(w.GroupBoxes.begin(), w.GroupBoxes.end(),
                            [&](const QGroupBox *box) { return box->isAncestorOf(widget); });
            QVERIFY2(!inLegend || widget == w.BitLabel(31), qPrintable(widget->objectName()));
            QVERIFY2(widget != w.Bevel1, qPrintable(widget->objectName()));
        }
    }

    void FrameEndChangesOnlyStatusPolarityAndSystemLabels_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("restLevel");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QString>("polarity");
        QTest::newRow("complete") << int(StatusComplete) << 1 << "OK "
                                  << "negative";
        QTest::newRow("lost") << int(StatusLost) << 0 << "NOK"
                              << "positive";
        QTest::newRow("cleared") << int(StatusCleared) << 0 << "NOP"
                                 << "positive";
        QTest::newRow("unknown") << 9 << 1 << "NOK"
                                 << "negative";
    }
    void FrameEndChangesOnlyStatusPolarityAndSystemLabels() {
        QFETCH(int, status);
        QFETCH(int, restLevel);
        QFETCH(QString, statusText);
        QFETCH(QString, polarity);
        TFormFixture f;
        TMainForm &w = *f.Form;
        w.ShowData(NewBitRecord(12, 1, 1, 188, 1 - restLevel));
        const QString timeBefore = w.lSysTime->text();
        f.Now = f.Now.addSecs(1);

        w.ShowData(FrameEndRecord(status, restLevel));
        QCOMPARE(w.lReceivingDatas->text(), statusText);
        QCOMPARE(w.lSignalType->text(), polarity);
        QCOMPARE(w.lSysTime->text(), "14:35:21");
        QVERIFY(w.lSysTime->text() != timeBefore);
        QCOMPARE(w.lData->text(), "1");
        QCOMPARE(w.lDataNbr->text(), "12");
        QCOMPARE(w.lPulseWidth->text(), "188");
        QCOMPARE(w.lDigitalData->text(), "1");
        QCOMPARE(LogLines(w.mDataInfo1).size(), 1);
        QCOMPARE(FontColor(w.BitLabel(12)), Bgr(clFuchsia));
    }

    void LineIndicatorsAreYellowWhileTheirLineIsActive_data() {
        QTest::addColumn<int>("mask");
        for (int mask : {0, 1, 2, 4, 5, 8, 10, 15})
            QTest::addRow("mask %d", mask) << mask;
    }
    void LineIndicatorsAreYellowWhileTheirLineIsActive() {
        QFETCH(int, mask);
        TFormFixture f;
        TMainForm &w = *f.Form;
        w.ShowModemLines(static_cast<std::uint8_t>(15 - mask)); // every line the other way first
        w.ShowModemLines(static_cast<std::uint8_t>(mask));
        const std::pair<QLabel *, int> lines[] = {
            {w.lCTS, 1}, {w.lDSR, 2}, {w.lCARRIER, 4}, {w.lRING, 8}};
        for (const auto &[label, bit] : lines)
            QCOMPARE(Background(label), Bgr(mask & bit ? clYellow : clSilver));
    }

    // The line report comes every 5 ms: a report that changes nothing must cost nothing.
    void RepeatedLineReportsRepaintNothing() {
        TFormFixture f;
        TMainForm &w = *f.Form;
        f.ShowActive();
        w.ShowModemLines(5);
        QCoreApplication::processEvents();
        TPaintRecorder recorder(&w);
        for (int i = 0; i < 100; ++i)
            w.ShowModemLines(5);
        QCoreApplication::processEvents();
        for (const QWidget *line : {w.lCTS, w.lDSR, w.lCARRIER, w.lRING})
            QVERIFY2(!recorder.Painted.contains(line), qPrintable(line->objectName()));
        w.ShowModemLines(4);
        QCoreApplication::processEvents();
        QVERIFY(recorder.Painted.contains(w.lCTS));
        for (const QWidget *line : {w.lDSR, w.lCARRIER, w.lRING})
            QVERIFY2(!recorder.Painted.contains(line), qPrintable(line->objectName()));
    }

    // Bits of the same colour one after another repaint nothing of the bit in the top row.
    void RepeatedBitColoursRepaintNothing() {
        TFormFixture f;
        TMainForm &w = *f.Form;
        f.ShowActive();
        w.ShowData(NewBitRecord(0, 1, 0, 95));
        QCoreApplication::processEvents();
        TPaintRecorder recorder(&w);
        for (int n = 1; n < 10; ++n)
            w.ShowData(NewBitRecord(n, 1, 0, 95));
        QCoreApplication::processEvents();
        QVERIFY(!recorder.Painted.contains(w.lData));
        w.ShowData(NewBitRecord(10, 1, 1, 195));
        QCoreApplication::processEvents();
        QVERIFY(recorder.Painted.contains(w.lData));
    }
};

REGISTER_TEST(LiveDisplayTest);
#include "LiveDisplayTest.moc"
