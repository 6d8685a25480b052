#include "StationSignal.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr std::int64_t kMinuteMs = 60000;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// 00:00 UTC of this day of the month in which the second before utcSeconds lies.
std::int64_t DayOfMonthEndingAt(std::int64_t utcSeconds, int dayOfMonth) {
    using namespace std::chrono;
    const year_month_day date{floor<days>(sys_seconds{seconds{utcSeconds - 1}})};
    const sys_days day = sys_days{date.year() / date.month() / 1} + days{dayOfMonth - 1};
    return day.time_since_epoch().count() * 86400;
}

} // namespace

TStationSignal::TStationSignal(TStationId station, std::uint8_t lineMask, bool inverted,
                               TStationPlay play)
    : FTable(StationTable(station)), FLineMask(lineMask), FInverted(inverted), FPlay(play) {}

bool TStationSignal::LeapAnnouncedIn(std::int64_t utcMinute) const {
    if (FPlay.LeapAtUnixMs == 0) return false;
    const std::int64_t leap = FPlay.LeapAtUnixMs / 1000;
    if (utcMinute >= leap) return false;
    switch (FTable.Leap.Notice) {
    case TLeapNotice::None: return false;
    case TLeapNotice::HourBefore: return utcMinute >= leap - 3600;
    case TLeapNotice::InMonth:
        return utcMinute >= DayOfMonthEndingAt(leap, FTable.Leap.NoticeFromDay);
    }
    return false;
}

TStationTime TStationSignal::TimeSentIn(std::int64_t utcMinute) const {
    const std::int64_t described =
        FTable.Refers == TFrameRefers::NextMinute ? utcMinute + 60 : utcMinute;
    std::optional<bool> summer;
    if (FPlay.SummerFromUnixMs < FPlay.SummerToUnixMs)
        summer =
            described * 1000 >= FPlay.SummerFromUnixMs && described * 1000 < FPlay.SummerToUnixMs;
    TStationTime time = StationTimeAt(FTable, described, summer);
    time.Dut1Tenths = FPlay.Dut1Tenths;
    time.LeapSecondAhead = LeapAnnouncedIn(utcMinute);
    time.LeapSecondPositive = !FPlay.LeapNegative;
    return time;
}

const TStationFrame &TStationSignal::FrameSentIn(std::int64_t utcMinute) const {
    if (!FCacheValid || FCachedMinute != utcMinute) {
        FCachedFrame = EncodeStationFrame(FTable, TimeSentIn(utcMinute));
        FCachedMinute = utcMinute;
        FCacheValid = true;
    }
    return FCachedFrame;
}

std::int64_t TStationSignal::SentMsOf(std::int64_t utcMs) const {
    return FPlay.LeapAtUnixMs != 0 && utcMs >= FPlay.LeapAtUnixMs ? utcMs + 1000 : utcMs;
}

bool TStationSignal::PulseOfSymbol(const TStationFrame &frame, int symbol, int second,
                                   int intoSecond) const {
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

bool TStationSignal::PulseAt(std::int64_t sentMs) const {
    const std::int64_t leapAt = FPlay.LeapAtUnixMs;
    if (leapAt != 0 && sentMs >= leapAt - kMinuteMs && sentMs < leapAt + 1000) {
        // The leap minute: 61 seconds, the extra one where the station puts it.
        const std::int64_t into = sentMs - (leapAt - kMinuteMs);
        const auto second = static_cast<int>(into / 1000);
        const TStationFrame &frame = FrameSentIn(leapAt / 1000 - 60);
        const int frameSecond = FrameSecondInLeapMinute(FTable, second);
        const int symbol = frameSecond < 0 ? FTable.Leap.InsertedSymbol
                                           : frame.Symbol[static_cast<std::size_t>(frameSecond)];
        return PulseOfSymbol(frame, symbol, frameSecond, static_cast<int>(into % 1000));
    }
    const std::int64_t unixMs = leapAt != 0 && sentMs >= leapAt + 1000 ? sentMs - 1000 : sentMs;
    const std::int64_t minuteMs = FloorDiv(unixMs, kMinuteMs) * kMinuteMs;
    const TStationFrame &frame = FrameSentIn(minuteMs / 1000);
    const auto second = static_cast<int>((unixMs - minuteMs) / 1000);
    const auto intoSecond = static_cast<int>((unixMs - minuteMs) % 1000);
    return PulseOfSymbol(frame, frame.Symbol[static_cast<std::size_t>(second)], second, intoSecond);
}

std::uint8_t TStationSignal::MaskAtUnixMs(std::int64_t sentMs) const {
    return PulseAt(sentMs) != FInverted ? FLineMask : 0;
}
