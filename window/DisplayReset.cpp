// The reset sequence: after a frame the display returns to rest label by label.

#include "uDCF77Form.h"

#include "LineIndicators.h"
#include "MainFormLayout.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

// Only a display that shows a bit is reset: the time-out that follows every complete frame
// comes while the sequence runs, after its first step has put these three fields at rest, and
// so does not start it again.
void TMainForm::StartResetSequence() {
    if (lData->text() == u"-" && lDataNbr->text() == u"--" && lPulseWidth->text() == u"---") return;
    ResetTimerTag = kResetTagAtRest;
    ResetTimer->start();
}

// One step per tick, from the last second back to the first, so that the legend empties like a
// falling bar; the last step puts back what belongs to the whole frame.
void TMainForm::ResetTimerTimer() {
    const int t = --ResetTimerTag;
    if (t >= 1 && t < kMinuteMarkEntry) {
        QLabel *label = BitLabel(t);
        SetFontColor(label, clBlack);
        SetBackgroundColor(label, BitBoxColor(t));
        if (t % kPositionMarkStep == 0) PositionMark(t)->hide();
    } else if (t == 0) {
        for (const TLineIndicator &indicator : kLineIndicators)
            SetBackgroundColor(this->*indicator.label, clSilver);
        FLinesShown = 0;
        // The decoder reports only changes of the lines: the lines lit now come again at once.
        if (FDcf77) FDcf77->RepeatLineReport();
        SetFontColor(BitLabel(0), clBlack);
        SetBackgroundColor(BitLabel(0), BitBoxColor(0));
        SetFontColor(BitLabel(kMinuteMarkEntry), clBlack);
        SetBackgroundColor(BitLabel(kMinuteMarkEntry), BitBoxColor(kMinuteMarkEntry));
        PositionMark(0)->hide();
        ShowBitString(lDigitalData, {});
        for (QPlainTextEdit *log : {mDataInfo1, mDataInfo2})
            if (!log->document()->isEmpty()) log->clear();
        ResetTimerTag = kResetTagAtRest;
        ResetTimer->stop();
    } else {
        lData->setText(QStringLiteral("-"));
        SetFontColor(lData, clBlack);
        SetBackgroundColor(lData, clSilver);
        lDataNbr->setText(QStringLiteral("--"));
        lPulseWidth->setText(QStringLiteral("---"));
    }
}
