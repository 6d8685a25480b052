// libFuzzer target: the polling step driven by arbitrary step sequences. The input gives the
// starting tick count (so the wrap at 2^32 is reached) and then, per step, a gap of 0 to 2000 ms
// and a modem-line mask. Every event is checked against what the decoder promises its owner.

#include "DecoderHarness.h"
#include "TimeCode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

void CheckFrame(const TDcf77Rec &data, std::uint32_t widestPossible) {
    Require(data.DataNbr <= 59);
    Require(data.Status >= StatusNewBit && data.Status <= StatusLost);
    Require(data.RestLevel <= 1);
    for (int n = 0; n < 60; ++n) {
        const TDcf77DataRec &e = data.Datas[n];
        Require(e.Valid <= 1 && e.Value <= 1);
        Require(e.PulseWidth <= widestPossible);
        if (n == 59) continue; // the minute mark is filled in without a pulse
        if (e.Valid == 0) Require(e.Value == 0);
        if (e.Valid == 1 && e.Value == 0) Require(e.PulseWidth >= 40 && e.PulseWidth <= 150);
        if (e.Valid == 1 && e.Value == 1) Require(e.PulseWidth >= 160 && e.PulseWidth <= 240);
    }
}

void CheckTime(const TDcf77TimeRec &t) {
    Require(t.Second <= 59 && t.SecondStr.size() == 2);
    if (t.MinuteOk) Require(t.Minute <= 59);
    if (t.HourOk) Require(t.Hour <= 23);
    if (t.DateOk) {
        Require(t.Day >= 1 && t.Day <= 31 && t.Month >= 1 && t.Month <= 12);
        Require(t.DayOfWeek >= 1 && t.DayOfWeek <= 7 && t.YearStr.size() == 4);
    }
    Require(t.AllOk == (t.MinuteOk && t.HourOk && t.DateOk) || t.AllOk == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 4) return 0;
    std::uint32_t tick;
    std::memcpy(&tick, data, 4);
    data += 4;
    size -= 4;

    TFakeLines lines;
    std::uint32_t widestGap = 0;
    TDcf77Decoder decoder{lines, {[&tick] { return tick; }, [] { return 2026; }}};
    decoder.OnData = [&](const TDcf77Rec &frame) {
        // Timing ends at the first phase-2 step 250 ms after the edge; the width can only run
        // past that by the step that follows.
        CheckFrame(frame, 250 + widestGap);
        CheckTime(decoder.Time());
    };
    for (std::size_t i = 0; i + 2 < size; i += 3) {
        const std::uint32_t gap = (data[i] | (data[i + 1] << 8)) % 2001;
        widestGap = gap > widestGap ? gap : widestGap;
        tick += gap;
        lines.Mask = data[i + 2] & 0x0F;
        decoder.TimerTick();
    }
    return 0;
}
