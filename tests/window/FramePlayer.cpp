#include "FramePlayer.h"

#include <chrono>

namespace {

constexpr int kStepMs = 5;
// The pulse timer reports a bit 250 ms after its edge, at the next step or two.
constexpr int kReportedAfterMs = 270;

} // namespace

TFramePlayer::TFramePlayer(TFakePlatform &fake, std::int64_t firstMinuteUtcMs, int phaseMs)
    : FFake(fake), FFirstMinuteMs(firstMinuteUtcMs), FNextStepMs(firstMinuteUtcMs + phaseMs),
      FStartTick(fake.Now) {}

std::uint8_t TFramePlayer::MaskAt(std::int64_t utcMs) const {
    for (const auto &[from, to] : Spikes)
        if (utcMs >= from && utcMs < to) return LineCTS;
    const std::int64_t sinceFirst = utcMs - FFirstMinuteMs;
    if (sinceFirst < 0) return 0;
    for (const auto &[from, to] : Silences)
        if (utcMs >= from && utcMs < to) return 0;
    const std::size_t minute = static_cast<std::size_t>(sinceFirst / 60'000);
    if (minute >= Minutes.size()) return 0;
    const int second = static_cast<int>(sinceFirst % 60'000 / 1000);
    if (second >= kTimeCodeBits) return 0;
    const int width = Minutes[minute][second] ? 200 : 100;
    return sinceFirst % 1000 < width ? LineCTS : 0;
}

void TFramePlayer::RunUntil(std::int64_t utcMs) {
    while (FNextStepMs < utcMs) {
        FFake.Now = FStartTick + static_cast<std::uint32_t>(FNextStepMs - FFirstMinuteMs);
        if (FFake.Serial) FFake.Serial->Mask = MaskAt(FNextStepMs);
        if (FFake.Timer) FFake.Timer->Fire();
        FNextStepMs += kStepMs;
    }
}

void TFramePlayer::RunToSecondReported(int minute, int second) {
    RunUntil(MinuteStartUtcMs(minute) + second * 1000LL + kReportedAfterMs);
}

std::int64_t TFramePlayer::UtcAtTick(std::uint32_t tick) const {
    return FFirstMinuteMs + static_cast<std::int64_t>(tick - FStartTick);
}

TTimeCodeBits CodeOf(int year, int month, int day, int hour, int minute, bool summer) {
    using namespace std::chrono;
    const weekday wd{sys_days{year_month_day{std::chrono::year{year},
                                             std::chrono::month{static_cast<unsigned>(month)},
                                             std::chrono::day{static_cast<unsigned>(day)}}}};
    TCivilMinute civil{year, month, day, hour, minute, static_cast<int>(wd.iso_encoding()), summer};
    return EncodeTimeCode(civil);
}
