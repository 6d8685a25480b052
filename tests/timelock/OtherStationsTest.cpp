// The time lock set to DCF77 (its default) reads DCF77 alone: the clean signal of any other
// station, played through it for hours, and the real WWVB module's day give no minute at all,
// rather than a wrong one.

#include "LockHarness.h"
#include "StationSignal.h"
#include "WwvbDay.h"

#include <gtest/gtest.h>

namespace {

TEST(OtherStations, TheDcf77LockReportsNoMinuteOfThem) {
    const std::int64_t start =
        UnixMsOf(std::chrono::sys_days{std::chrono::year{2026} / 5 / 17}, std::chrono::minutes{0});
    for (TStationId id : {TStationId::Msf, TStationId::Wwvb, TStationId::Jjy40}) {
        const TStationSignal station(id);
        const TNoisySignal signal(station, TNoiseModel{}, start);
        TLockRun run;
        run.Play(signal, 3 * 3600 * 1000.0);
        EXPECT_TRUE(run.Minutes.empty())
            << station.Table().Name << ": " << run.Minutes.size() << " minutes, the first at UTC "
            << (run.Minutes.empty() ? 0 : run.Minutes[0].Utc);
    }
}

TEST(OtherStations, TheDcf77LockReportsNoMinuteOfTheRealWwvbDay) {
    const TWwvbDay &day = ReadWwvbDay();
    ASSERT_EQ(day.Error, "");
    TTimeLock lock;
    int minutes = 0;
    lock.OnMinute = [&minutes](const TLockMinute &) { ++minutes; };
    const std::int64_t startMs = day.Seconds.front().Utc * 1000;
    for (const TWwvbSecond &second : day.Seconds)
        for (int k = 0; k < kWwvbSamplesPerSecond; ++k)
            lock.Step(static_cast<double>(second.Utc * 1000 - startMs + k * kWwvbSampleMs),
                      second.Reduced[static_cast<std::size_t>(k)] ? LineCTS : 0);
    EXPECT_EQ(minutes, 0);
}

} // namespace
