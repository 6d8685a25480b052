#include "StationSignal.h"

#include <algorithm>

namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

TStationSignal::TStationSignal(TStationId station, std::uint8_t lineMask, bool inverted)
    : FTable(StationTable(station)), FLineMask(lineMask), FInverted(inverted) {}

const TStationFrame &TStationSignal::FrameSentIn(std::int64_t utcMinute) const {
    if (!FCacheValid || FCachedMinute != utcMinute) {
        const std::int64_t described =
            FTable.Refers == TFrameRefers::NextMinute ? utcMinute + 60 : utcMinute;
        FCachedFrame = EncodeStationFrame(FTable, StationTimeAt(FTable, described));
        FCachedMinute = utcMinute;
        FCacheValid = true;
    }
    return FCachedFrame;
}

bool TStationSignal::PulseAt(std::int64_t unixMs) const {
    const std::int64_t minuteMs = FloorDiv(unixMs, 60000) * 60000;
    const TStationFrame &frame = FrameSentIn(minuteMs / 1000);
    const auto second = static_cast<int>((unixMs - minuteMs) / 1000);
    const auto intoSecond = static_cast<int>((unixMs - minuteMs) % 1000);
    const int symbol = frame.Symbol[static_cast<std::size_t>(second)];
    if (symbol < 0) {
        // A skipped second: the call sign's keying, counted from the first skipped second.
        const auto first = std::find(frame.Symbol.begin(), frame.Symbol.end(), -1);
        const std::int64_t intoKeying =
            (second - (first - frame.Symbol.begin())) * 1000 + intoSecond;
        if (FTable.KeyingUnitMs <= 0) return false;
        const auto unit = static_cast<std::size_t>(intoKeying / FTable.KeyingUnitMs);
        return unit < FTable.Keying.size() && FTable.Keying[unit] == '1';
    }
    const auto &pulses = FTable.Symbols[static_cast<std::size_t>(symbol)].Pulses;
    return std::any_of(pulses.begin(), pulses.end(), [intoSecond](const TPulseSpan &span) {
        return intoSecond >= span.FromMs && intoSecond < span.ToMs;
    });
}

std::uint8_t TStationSignal::MaskAtUnixMs(std::int64_t unixMs) const {
    return PulseAt(unixMs) != FInverted ? FLineMask : 0;
}
