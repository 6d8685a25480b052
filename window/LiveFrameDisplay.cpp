// The live display: the line indicators, and for every frame event the polarity, the frame
// status, the new bit in the top row, the legend, the bit string and the logs, and the computer's
// date, time and zone. What one event changes stays until the reset sequence puts it back.

#include "uDCF77Form.h"

#include "FittedText.h"
#include "LineIndicators.h"
#include "MainFormLayout.h"
#include "SystemTimeText.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <algorithm>
#include <string_view>

namespace {

// How a bit is shown: its colour in the legend and in lData, its symbol, lData's background.
struct TBitLook {
    TColor color;
    const char *symbol;
    TColor background;
};

constexpr TBitLook kZeroBit{clBlue, "0", clSilver};
constexpr TBitLook kOneBit{clFuchsia, "1", clSilver};
constexpr TBitLook kBadBit{clWhite, "E", clRed};

const TBitLook &LookOf(const TDcf77DataRec &entry) {
    if (entry.Valid != 1) return kBadBit;
    return entry.Value == 0 ? kZeroBit : kOneBit;
}

QString StatusText(std::uint8_t status) {
    switch (status) {
    case StatusCleared: return QStringLiteral("NOP");
    case StatusNewBit: return QStringLiteral("NEW");
    case StatusComplete: return QStringLiteral("OK ");
    default: return QStringLiteral("NOK");
    }
}

// ":07     1     196": the second with two digits, the symbol and the width, five blanks apart.
QString LogLine(int second, const char *symbol, std::uint32_t width) {
    return QStringLiteral(":%1     %2     %3")
        .arg(second, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(symbol))
        .arg(width);
}

QString Text(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Runs at every polling step: only a line that changed is repainted.
void TMainForm::ShowModemLines(std::uint8_t ALines) {
    const std::uint8_t lines = ALines & kAllModemLines;
    const std::uint8_t changed = lines ^ FLinesShown;
    if (changed == 0) return;
    for (const TLineIndicator &indicator : kLineIndicators)
        if (changed & indicator.line)
            SetBackgroundColor(this->*indicator.label,
                               (lines & indicator.line) ? clYellow : clSilver);
    FLinesShown = lines;
}

void TMainForm::ShowFrameEvent(const TDcf77FrameEvent &AEvent) {
    FShownEvent = &AEvent;
    ShowData(AEvent.Data);
    FShownEvent = nullptr;
}

void TMainForm::ShowData(const TDcf77Rec &AData) {
    lSignalType->setText(AData.RestLevel != 0 ? QStringLiteral("negative")
                                              : QStringLiteral("positive"));
    lReceivingDatas->setText(StatusText(AData.Status));
    if (AData.Status == StatusNewBit) {
        ShowNewBit(AData);
    } else {
        if (AData.Status == StatusComplete) NoteFrameComplete();
        StartResetSequence();
    }
    ShowSystemDateTime();
    WatchPortError();
    emit DataShown();
}

void TMainForm::ShowNewBit(const TDcf77Rec &AData) {
    const int n = AData.DataNbr;
    const TDcf77DataRec &entry = AData.Datas[std::min(n, kMinuteMarkEntry)];
    const TBitLook &look = LookOf(entry);

    QString bits = lDigitalData->text();
    if (!bits.isEmpty()) bits += u'-';
    bits += QLatin1String(look.symbol);
    ShowBitString(lDigitalData, bits);

    lData->setText(QLatin1String(look.symbol));
    SetFontColor(lData, look.color);
    SetBackgroundColor(lData, look.background);
    (n < 30 ? mDataInfo1 : mDataInfo2)->appendPlainText(LogLine(n, look.symbol, entry.PulseWidth));

    lDataNbr->setText(QString::number(n));
    lPulseWidth->setText(QString::number(entry.PulseWidth));
    if (FShownEvent) lSecond->setText(Text(FShownEvent->Time.SecondStr.view()));
    ShowBitColor(n, look.color);
    if (n == 0) ShowDateTime(entry);
}

void TMainForm::ShowBitColor(int AIndex, TColor AColor) {
    const TColor background = (AColor == clBlue || AColor == clFuchsia) ? clWhite : clRed;
    QLabel *label = BitLabel(std::clamp(AIndex, 0, kMinuteMarkEntry));
    SetFontColor(label, AColor);
    SetBackgroundColor(label, background);
    if (AIndex >= 0 && AIndex <= kMinuteMarkEntry && AIndex % kPositionMarkStep == 0)
        PositionMark(AIndex)->show();
}

void TMainForm::ShowSystemDateTime() {
    const QDateTime now = FServices.Now();
    SetFittedText(lSysDate, FServices.Locale.toString(now.date(), QLocale::ShortFormat));
    SetFittedText(lSysTime, FServices.Locale.toString(now.time(), FLongTimeFormat));
    SetFittedText(lTimeZone, ZoneOffsetText(now.offsetFromUtc()));
}
