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
    const std::optional<std::int64_t> minuteStartMs =
        FClockPolicy.EntryZero(AEntryZero, FShownEvent->PulseStartTick);
    // A signal made from the computer's own clock would only feed the clock's error back to it.
    if (!minuteStartMs || !cbUpdateSystem->isChecked() || !FServices.SetClock ||
        FSignalFromOwnClock)
        return;
    // The minute began where the pulse of its second 0 was first seen; the time since then is
    // taken at the last moment, so the clock is off by no more than one polling interval.
    const std::uint32_t sinceEdgeMs =
        FServices.Platform.Clock.TickCount() - FShownEvent->PulseStartTick;
    ShowClockOutcome(FServices.SetClock(*minuteStartMs + sinceEdgeMs));
}
