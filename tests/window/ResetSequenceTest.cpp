// The reset sequence after a frame: started by a frame end while a bit is shown, one step per
// tick from the value fields over the bit labels 58 down to 1 to the frame-wide rest, and never
// touching the decoded time, the status texts or the system labels. Ticks are driven by hand.

#include "DisplayChecks.h"
#include "FormFixture.h"
#include "MainFormLayout.h"
#include "TestRegistry.h"

#include <QTest>
#include <QTimer>

namespace {

// Shows a whole frame of bits 0 to 59, every label coloured and every mark shown, all lines lit.
void ShowWholeFrame(TMainForm &w) {
    w.ShowModemLines(15);
    for (int n = 0; n < 60; ++n)
        w.ShowData(NewBitRecord(n, 1, n % 2, n % 2 ? 190 : 95));
}

bool LabelAtRest(const TMainForm &w, int n) {
    return FontColor(w.BitLabel(n)) == Bgr(clBlack) &&
           Background(w.BitLabel(n)) == Bgr(BitBoxColor(n));
}

// The texts that the sequence must leave as they are.
QStringList Untouched(const TMainForm &w) {
    QStringList texts;
    for (const QLabel *label :
         {w.lSecond, w.lDayOfWeek, w.lDay, w.lMonth, w.lYear, w.lMonthStr, w.lHour, w.lMinute,
          w.lReceivingDatas, w.lSignalType, w.lPortStatus, w.lSysDate, w.lSysTime, w.lTimeZone})
        texts.append(label->objectName() + "=" + label->text());
    return texts;
}

} // namespace

class ResetSequenceTest : public QObject {
    Q_OBJECT

private slots:
    void FrameEndWhileABitIsShownStartsTheSequence() {
        TFormFixture f;
        TMainForm &w = *f.Form;
        w.ShowData(FrameEndRecord(StatusLost));
        QVERIFY(!w.ResetTimer->isActive()); // nothing shown, nothing to reset
        w.ShowData(NewBitRecord(0, 1, 0, 95));
        QVERIFY(!w.ResetTimer->isActive()); // a new bit starts nothing
        w.ShowData(FrameEndRecord(StatusComplete));
        QVERIFY(w.ResetTimer->isActive());
        QCOMPARE(w.ResetTimerTag, 60);
        QCOMPARE(w.ResetTimer->interval(), 5);
    }

    // The "NOK" that follows every "OK " comes after the first tick and must not restart it.
    void CompleteThenLostRunsOneSequence() {
        TFormFixture f;
        TMainForm &w = *f.Form;
        ShowWholeFrame(w);
        w.ShowData(FrameEndRecord(StatusComplete));
        for (int tick = 0; tick < 20; ++tick)
            w.ResetTimerTimer();
        QCOMPARE(w.ResetTimerTag, 40);
        w.ShowData(FrameEndRecord(StatusLost));
        QCOMPARE(w.ResetTimerTag, 40);
        QVERIFY(w.ResetTimer->isActive());
        for (int tick = 0; tick < 40; ++tick)
            w.ResetTimerTimer();
        QVERIFY(!w.ResetTimer->isActive());
        QCOMPARE(w.ResetTimerTag, 60);
    }

    // A frame end while a field shows a bit again sets the sequence back to its top.
    void FrameEndAfterANewBitRestartsTheSequence() {
        TFormFixture f;
        TMainForm &w = *f.Form;
        ShowWholeFrame(w);
        w.ShowData(FrameEndRecord(StatusComplete));
        for (int tick = 0; tick < 10; ++tick)
            w.ResetTimerTimer();
        w.ShowData(NewBitRecord(0, 1, 0, 95));
        w.ShowData(FrameEndRecord(StatusLost));
        QCOMPARE(w.ResetTimerTag, 60);
        QVERIFY(w.ResetTimer->isActive());
    }

    void EachTickResetsTheNextLabelDown() {
        TFormFixture f;
        TMainForm &w = *f.Form;
        ShowWholeFrame(w);
        w.ShowData(FrameEndRecord(StatusComplete));
        const QStringList untouched = Untouched(w);

        w.ResetTimerTimer();
        QCOMPARE(w.lData->text(), "-");
        QCOMPARE(FontColor(w.lData), Bgr(clBlack));
        QCOMPARE(Background(w.lData), Bgr(clSilver));
        QCOMPARE(w.lDataNbr->text(), "--");
        QCOMPARE(w.lPulseWidth->text(), "---");
        for (int n = 0; n < 60; ++n)
            QVERIFY(!LabelAtRest(w, n));

        for (int t = 58; t >= 1; --t) {
            w.ResetTimerTimer();
            QCOMPARE(w.ResetTimerTag, t);
            for (int n = 1; n < 59; ++n) {
                QCOMPARE(LabelAtRest(w, n), n >= t);
                if (n % 5 == 0) QCOMPARE(w.PositionMark(n)->isVisibleTo(&w), n < t);
            }
            QVERIFY(!LabelAtRest(w, 0) && !LabelAtRest(w, 59));
            QVERIFY(w.PositionMark(0)->isVisibleTo(&w));
            QCOMPARE(Background(w.lCTS), Bgr(clYellow));
            QCOMPARE(LogLines(w.mDataInfo2).size(), 30);
            QVERIFY(w.ResetTimer->isActive());
        }

        w.ResetTimerTimer();
        for (int n = 0; n < 60; ++n)
            QVERIFY2(LabelAtRest(w, n), qPrintable(w.BitLabel(n)->objectName()));
        for (const QLabel *mark : w.PositionMarks)
            QVERIFY(!mark->isVisibleTo(&w));
        for (const QLabel *line : {w.lCTS, w.lDSR, w.lCARRIER, w.lRING})
            QCOMPARE(Background(line), Bgr(clSilver));
        QCOMPARE(w.lDigitalData->text(), "");
        QVERIFY(w.mDataInfo1->toPlainText().isEmpty());
        QVERIFY(w.mDataInfo2->toPlainText().isEmpty());
        QVERIFY(!w.ResetTimer->isActive());
        QCOMPARE(w.ResetTimerTag, 60);
        QCOMPARE(Untouched(w), untouched);
    }

    // The indicators are reset with the rest of the frame; the next line report lights them.
    void LineReportAfterTheSequenceLightsTheIndicatorsAgain() {
        TFormFixture f;
        TMainForm &w = *f.Form;
        ShowWholeFrame(w);
        w.ShowData(FrameEndRecord(StatusLost));
        for (int tick = 0; tick < 60; ++tick)
            w.ResetTimerTimer();
        QCOMPARE(Background(w.lCTS), Bgr(clSilver));
        w.ShowModemLines(15);
        for (const QLabel *line : {w.lCTS, w.lDSR, w.lCARRIER, w.lRING})
            QCOMPARE(Background(line), Bgr(clYellow));
    }

    // A bit that arrives while the sequence runs is drawn, then swept away by its last step.
    void BitShownDuringTheSequenceGoesAtItsLastStep() {
        TFormFixture f;
        TMainForm &w = *f.Form;
        ShowWholeFrame(w);
        w.ShowData(FrameEndRecord(StatusComplete));
        for (int tick = 0; tick < 30; ++tick)
            w.ResetTimerTimer();
        w.ShowData(NewBitRecord(0, 1, 1, 190));
        QCOMPARE(FontColor(w.BitLabel(0)), Bgr(clFuchsia));
        for (int tick = 30; tick < 59; ++tick)
            w.ResetTimerTimer();
        QCOMPARE(FontColor(w.BitLabel(0)), Bgr(clFuchsia));
        QVERIFY(w.lDigitalData->text().endsWith("-1"));
        w.ResetTimerTimer();
        QVERIFY(LabelAtRest(w, 0));
        QCOMPARE(w.lDigitalData->text(), "");
        QVERIFY(w.mDataInfo1->toPlainText().isEmpty());
        // The new bit's value fields stay: only the first step resets those.
        QCOMPARE(w.lData->text(), "1");
    }

    // Driven by its timer, the sequence runs to its end by itself.
    void TimerRunsTheSequenceToItsEnd() {
        TFormFixture f;
        TMainForm &w = *f.Form;
        ShowWholeFrame(w);
        w.ShowData(FrameEndRecord(StatusComplete));
        QTRY_VERIFY_WITH_TIMEOUT(!w.ResetTimer->isActive(), 10000);
        QCOMPARE(w.lDigitalData->text(), "");
        QVERIFY(LabelAtRest(w, 30));
    }
};

REGISTER_TEST(ResetSequenceTest);
#include "ResetSequenceTest.moc"
