// The decoded date and time at the first second of every frame, and the computer's clock.
//
// The display shows every good decode at once. The clock is stricter (ClockPolicy.h): a minute
// sets it only when it was received whole and is exactly one minute after the previous whole,
// good minute, so that one noisy minute whose errors pass the parity checks cannot set it; and it
// is set to the UTC instant that the transmitter's zone bits give, whatever the computer's zone.

#include "uDCF77Form.h"

#include <QCheckBox>
#include <QLabel>

#include <array>
#include <string_view>

namespace {

struct TDecodedField {
    QLabel *TMainFormControls::*label;
    std::string_view (*text)(const TDcf77TimeRec &time);
};

using C = TMainFormControls;
using T = TDcf77TimeRec;

const std::array<TDecodedField, 7> kDecodedFields = {{
    {&C::lDayOfWeek, [](const T &t) { return t.DayOfWeekStr.view(); }},
    {&C::lDay, [](const T &t) { return t.DayStr.view(); }},
    {&C::lMonth, [](const T &t) { return t.MonthStr.view(); }},
    {&C::lYear, [](const T &t) { return t.YearStr.view(); }},
    {&C::lMonthStr, [](const T &t) { return t.MonthName.view(); }},
    {&C::lHour, [](const T &t) { return t.HourStr.view(); }},
    {&C::lMinute, [](const T &t) { return t.MinuteStr.view(); }},
}};

} // namespace

void TMainForm::ShowDateTime(const TDcf77DataRec &AEntryZero) {
    TDcf77TimeRec time;
    if (FShownEvent) time = FShownEvent->Time;
    // A record as first made holds the empty forms of every text.
    if (time.AllOk != 1) time = TDcf77TimeRec{};
    for (const TDecodedField &field : kDecodedFields) {
        const std::string_view text = field.text(time);
        (this->*field.label)
            ->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    }
    if (FShownEvent) SetClockAtEntryZero(AEntryZero);
}

void TMainForm::NoteFrameComplete() {
    if (!FShownEvent) return;
    // No pulse is timed while the minute mark is awaited: the latest is still second 58's.
    FClockPolicy.FrameComplete(FShownEvent->Time, FShownEvent->PulseStartTick);
}

// Asked at every entry 0, checked or not, so that a minute can set the clock at its own second 0
// only: checking the box later does not set it from a minute long gone.
void TMainForm::SetClockAtEntryZero(const TDcf77DataRec &AEntryZero) {
    const std::uint32_t edgeTick = FShownEvent->PulseStartTick;
    const std::optional<std::int64_t> instantAtEdge = FClockPolicy.EntryZero(AEntryZero, edgeTick);
    // A signal made from the computer's own clock would only feed the clock's error back to it.
    if (!instantAtEdge || !cbUpdateSystem->isChecked() || !FServices.SetClock ||
        FSignalFromOwnClock)
        return;
    // The setter adds the time since the edge at the moment it sets the clock, so neither the
    // window nor starting the clock helper costs accuracy. The answer comes back to this thread.
    FServices.SetClock({*instantAtEdge, edgeTick},
                       [this, epoch = FClockRequestEpoch](const TClockSetResult &result) {
                           QMetaObject::invokeMethod(this, [this, epoch, result] {
                               if (epoch == FClockRequestEpoch) ShowClockOutcome(result);
                           });
                       });
}
