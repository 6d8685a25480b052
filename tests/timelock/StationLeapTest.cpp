// What the stations announce and do beyond the time, from the generator through the lock set to
// each station: a day across a leap second (inserted where the station puts it, announced as it
// announces it, or not at all by MSF), the announcements and DUT1 read by votes, and the civil
// time shown as the frame's own summer time bits give it.

#include "ScriptedPulses.h"
#include "StationLadder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using namespace std::chrono;

std::int64_t MsOf(year_month_day day, minutes timeOfDay) {
    return UnixMsOf(sys_days{day}, timeOfDay);
}

// A run of one station's signal, played as asked, kept second by second.
struct TStationPlayRun {
    TStationPlayRun(TStationId id, TStationPlay play, std::int64_t startUnixMs,
                    TNoiseModel noise = {})
        : Station(id, LineCTS, false, play), Signal(Station, noise, startUnixMs), Run([id] {
              TTimeLockConfig config;
              config.Station = id;
              return config;
          }()) {
        Run.KeepSeconds = true;
    }
    // Where the transmitter sent this UTC instant, on the lock's axis.
    double TrueAxisMs(std::int64_t utcMs) const { return Signal.AxisMsOf(Station.SentMsOf(utcMs)); }
    // Every reported minute right: second 0 where it was sent, the time that of its minute in
    // the station's scale (by the rule, or by the summer time the station was made to keep).
    int WrongMinutes(const TStationPlay &play) const {
        int wrong = 0;
        for (const TLockMinute &m : Run.Minutes) {
            std::optional<bool> summer;
            if (play.SummerFromUnixMs < play.SummerToUnixMs)
                summer =
                    m.Utc * 1000 >= play.SummerFromUnixMs && m.Utc * 1000 < play.SummerToUnixMs;
            const bool right =
                std::fabs(m.StartMs - TrueAxisMs(m.Utc * 1000)) < 50 &&
                SameStationTime(m.Civil, StationTimeAt(Station.Table(), m.Utc, summer));
            if (!right) {
                ++wrong;
                ADD_FAILURE() << Station.Table().Name << ": minute UTC " << m.Utc << " at "
                              << m.StartMs << " ms, " << m.Civil.Hour << ":" << m.Civil.Minute
                              << (m.Civil.SummerTime ? " summer" : "");
            }
        }
        return wrong;
    }

    TStationSignal Station;
    TNoisySignal Signal;
    TLockRun Run;
};

struct TLeapCase {
    TStationId Id;
    bool Announced; // MSF announces none
};

TNoiseModel LeapDayNoise(double spikes, double broken, double outages) {
    TNoiseModel noise;
    noise.SpikesPerSecond = spikes;
    noise.BrokenStepShare = broken;
    noise.OutagesPerHour = outages;
    noise.RateError = 250e-6;
    noise.Seed = 39;
    return noise;
}

// The leap second at the end of 30 June 2027, a day around it, a noisy receiver: spikes, and
// then pulses broken up and minutes lost as well.
TEST(StationLeapSecond, ADayAcrossItIsReadRightWithSecondSixtyInItsPlace) {
    const std::int64_t leapAt = MsOf(2027y / July / 1d, 0min);
    const std::int64_t leapUtc = leapAt / 1000;
    for (const TNoiseModel &noise : {LeapDayNoise(1, 0, 0), LeapDayNoise(1, 0.2, 3)})
        for (const TLeapCase c :
             {TLeapCase{TStationId::Dcf77, true}, TLeapCase{TStationId::Msf, false},
              TLeapCase{TStationId::Wwvb, true}, TLeapCase{TStationId::Jjy40, true},
              TLeapCase{TStationId::Jjy60, true}}) {
            TStationPlay play;
            play.LeapAtUnixMs = leapAt;
            TStationPlayRun r(c.Id, play, leapAt - 12 * 3600 * 1000 - 23456, noise);
            SCOPED_TRACE(std::string(r.Station.Table().Name) +
                         (noise.OutagesPerHour > 0 ? ", broken and outages" : ", spikes"));
            r.Run.Play(r.Signal, 24 * 3600 * 1000.0);

            EXPECT_EQ(r.WrongMinutes(play), 0);
            int leapSeconds = 0, wrongSeconds = 0;
            bool confirmedBefore = false, confirmedAfter = false;
            for (const TLockSecond &s : r.Run.Seconds) {
                if (!s.HasUtc) continue;
                const double trueMs = s.LeapSecondNow ? r.TrueAxisMs(leapAt - 1000) + 1000
                                                      : r.TrueAxisMs(s.Utc * 1000);
                if (std::fabs(s.StartMs - trueMs) > 50 ||
                    s.SecondOfMinute != (s.LeapSecondNow ? 60 : s.Utc % 60))
                    ++wrongSeconds;
                if (s.LeapSecondNow) {
                    ++leapSeconds;
                    EXPECT_EQ(s.Utc, leapUtc - 1);
                }
                if (s.Utc == leapUtc - 30)
                    confirmedBefore = s.LeapConfirmed && s.Announced.LeapSecond;
                if (s.Utc >= leapUtc + 180 && s.LeapConfirmed) confirmedAfter = true;
            }
            EXPECT_EQ(wrongSeconds, 0);
            EXPECT_EQ(leapSeconds, 1);
            EXPECT_EQ(confirmedBefore, c.Announced);
            EXPECT_FALSE(confirmedAfter);
            // The minutes after it keep the lock: 00:00 UTC itself is given, locked.
            bool midnight = false;
            for (const TLockMinute &m : r.Run.Minutes)
                midnight = midnight || (m.Utc == leapUtc && m.State == TLockState::TimeLocked);
            EXPECT_TRUE(midnight);
            EXPECT_GE(r.Run.Minutes.size(), noise.OutagesPerHour > 0 ? 20u * 60 : 24u * 60 - 10);
        }
}

// DCF77's leap minute from its table is the one the DCF77 reader's own tests script.
TEST(StationLeapSecond, Dcf77sFromItsTableIsTheScriptedOne) {
    const std::int64_t leapAt = MsOf(2027y / July / 1d, 0min);
    TStationPlay play;
    play.LeapAtUnixMs = leapAt;
    const TStationSignal station(TStationId::Dcf77, LineCTS, false, play);
    const TScriptedPulses scripted(leapAt);
    for (std::int64_t ms = leapAt - 90 * 60000; ms < leapAt + 30 * 60000; ++ms)
        ASSERT_EQ(station.PulseAt(ms), scripted.PulseAt(ms)) << ms - leapAt;
    EXPECT_EQ(station.SentMsOf(leapAt + 5), scripted.SentMsOf(leapAt + 5));
}

// A lock taken only minutes before the leap second has not read the warning often enough to
// insert it: the 61-second minute then gives no wrong minute, and the time is found again.
TEST(StationLeapSecond, AWarningReadTooFewTimesGivesNoWrongMinute) {
    const std::int64_t leapAt = MsOf(2027y / July / 1d, 0min);
    for (TStationId id : {TStationId::Wwvb, TStationId::Jjy40}) {
        for (int minutesBefore : {3, 4, 5}) {
            TStationPlay play;
            play.LeapAtUnixMs = leapAt;
            TStationPlayRun r(id, play, leapAt - minutesBefore * 60000 - 4567);
            SCOPED_TRACE(std::string(r.Station.Table().Name) + ", " +
                         std::to_string(minutesBefore) + " minutes before");
            r.Run.Play(r.Signal, 30 * 60000.0);
            EXPECT_EQ(r.WrongMinutes(play), 0);
            const auto after = std::count_if(
                r.Run.Minutes.begin(), r.Run.Minutes.end(),
                [&](const TLockMinute &m) { return m.Utc * 1000 >= leapAt + 10 * 60000; });
            EXPECT_GE(after, 15);
        }
    }
}

// JJY announcing the leap second as taken out: the leap flag never goes up, nothing is
// inserted, and whatever the minute's length no minute is wrong.
TEST(StationLeapSecond, JjyAnnouncingADeletionRaisesNoFlagAndGivesNoWrongMinute) {
    const std::int64_t leapAt = MsOf(2027y / July / 1d, 0min);
    TStationPlay play;
    play.LeapAtUnixMs = leapAt;
    play.LeapNegative = true;
    TStationPlayRun r(TStationId::Jjy60, play, leapAt - 40 * 60000 - 1234);
    r.Run.Play(r.Signal, 60 * 60000.0);
    EXPECT_EQ(r.WrongMinutes(play), 0);
    bool warned = false;
    for (const TLockSecond &s : r.Run.Seconds) {
        EXPECT_FALSE(s.LeapConfirmed) << s.Utc;
        EXPECT_FALSE(s.LeapSecondNow) << s.Utc;
        warned = warned || (s.Announced.LeapSecond && s.Announced.LeapNegative);
    }
    EXPECT_TRUE(warned);
}

// MSF sends no warning: a leap second at the end of 31 December is taken as it comes, and at
// the end of any other day a 61st second would be no leap second but a wrong phase.
TEST(StationLeapSecond, MsfTakesAnUnannouncedOneAtTheEndOfDecember) {
    const std::int64_t leapAt = MsOf(2027y / January / 1d, 0min);
    TStationPlay play;
    play.LeapAtUnixMs = leapAt;
    TStationPlayRun r(TStationId::Msf, play, leapAt - 20 * 60000 - 777);
    r.Run.Play(r.Signal, 40 * 60000.0);
    EXPECT_EQ(r.WrongMinutes(play), 0);
    int leapSeconds = 0;
    for (const TLockSecond &s : r.Run.Seconds)
        leapSeconds += s.LeapSecondNow ? 1 : 0;
    EXPECT_EQ(leapSeconds, 1);
    const auto after = std::count_if(r.Run.Minutes.begin(), r.Run.Minutes.end(),
                                     [&](const TLockMinute &m) { return m.Utc * 1000 >= leapAt; });
    EXPECT_GE(after, 19);

    // The same at the end of February: not believed a leap second, the lock lets the time go
    // and takes it again, and no minute is wrong.
    const std::int64_t march = MsOf(2027y / March / 1d, 0min);
    play.LeapAtUnixMs = march;
    TStationPlayRun february(TStationId::Msf, play, march - 20 * 60000 - 777);
    february.Run.Play(february.Signal, 40 * 60000.0);
    EXPECT_EQ(february.WrongMinutes(play), 0);
    for (const TLockSecond &s : february.Run.Seconds)
        EXPECT_FALSE(s.LeapSecondNow);
    const auto afterMarch =
        std::count_if(february.Run.Minutes.begin(), february.Run.Minutes.end(),
                      [&](const TLockMinute &m) { return m.Utc * 1000 >= march; });
    EXPECT_GE(afterMarch, 10);
}

// The announcements as each station sends them, read by the lock: the leap second's warning
// through the month (not confirmed before its last day), the summer time change, DUT1.
struct TAnnouncementCase {
    TStationId Id;
    std::int64_t StartMs; // the run starts here and lasts 40 minutes
    TStationPlay Play;
    TLockAnnouncements Expected; // at the end of the run
};

TEST(StationAnnouncements, AreReadAsEachStationSendsThem) {
    const std::int64_t leapAt = MsOf(2027y / July / 1d, 0min);
    const auto play = [](int dut1, std::int64_t leap) {
        TStationPlay p;
        p.Dut1Tenths = dut1;
        p.LeapAtUnixMs = leap;
        return p;
    };
    const auto announced = [](bool zone, bool leap, bool hasDut1, int dut1, bool negative = false) {
        TLockAnnouncements a;
        a.ZoneChange = zone;
        a.LeapSecond = leap;
        a.LeapNegative = negative;
        a.HasDut1 = hasDut1;
        a.Dut1Tenths = dut1;
        return a;
    };
    const auto negative = [&play](std::int64_t leap) {
        TStationPlay p = play(0, leap);
        p.LeapNegative = true;
        return p;
    };
    const TAnnouncementCase cases[] = {
        // Mid-June: WWVB and JJY warn of the leap second at the end of the month.
        {TStationId::Wwvb, MsOf(2027y / June / 15d, 10h), play(-3, leapAt),
         announced(false, true, true, -3)},
        {TStationId::Jjy40, MsOf(2027y / June / 15d, 10h), play(0, leapAt),
         announced(false, true, false, 0)},
        // JJY says which way: LS2 = 0 takes it out.
        {TStationId::Jjy40, MsOf(2027y / June / 15d, 10h), negative(leapAt),
         announced(false, true, false, 0, true)},
        // JJY's warning starts on the month's second day, WWVB's on its first.
        {TStationId::Jjy60, MsOf(2027y / June / 1d, 10h), play(0, leapAt),
         announced(false, false, false, 0)},
        {TStationId::Wwvb, MsOf(2027y / June / 1d, 10h), play(4, leapAt),
         announced(false, true, true, 4)},
        // MSF warns of nothing; it sends DUT1, and 53B in the hour before BST begins
        // (28 March 2027, 01:00 UTC).
        {TStationId::Msf, MsOf(2027y / June / 15d, 10h), play(5, leapAt),
         announced(false, false, true, 5)},
        {TStationId::Msf, MsOf(2027y / March / 28d, 0h + 10min), play(-7, 0),
         announced(true, false, true, -7)},
        {TStationId::Msf, MsOf(2027y / March / 28d, 1h + 10min), play(-7, 0),
         announced(false, false, true, -7)},
        // WWVB's daylight time bits differ on the day it begins (14 March 2027).
        {TStationId::Wwvb, MsOf(2027y / March / 14d, 12h), play(0, 0),
         announced(true, false, true, 0)},
        {TStationId::Wwvb, MsOf(2027y / March / 15d, 12h), play(0, 0),
         announced(false, false, true, 0)},
    };
    for (const TAnnouncementCase &c : cases) {
        TStationPlayRun r(c.Id, c.Play, c.StartMs - 4321);
        r.Run.Play(r.Signal, 40 * 60000.0);
        SCOPED_TRACE(std::string(r.Station.Table().Name) + " from UTC " +
                     std::to_string(c.StartMs / 1000));
        ASSERT_FALSE(r.Run.Minutes.empty());
        EXPECT_EQ(r.WrongMinutes(c.Play), 0);
        const TLockMinute &last = r.Run.Minutes.back();
        EXPECT_EQ(last.Announced.ZoneChange, c.Expected.ZoneChange);
        EXPECT_EQ(last.Announced.LeapSecond, c.Expected.LeapSecond);
        EXPECT_EQ(last.Announced.LeapNegative, c.Expected.LeapNegative);
        EXPECT_EQ(last.Announced.HasDut1, c.Expected.HasDut1);
        EXPECT_EQ(last.Announced.Dut1Tenths, c.Expected.Dut1Tenths);
        // Not the last day of June: nothing is inserted tonight.
        EXPECT_FALSE(last.LeapConfirmed);
        EXPECT_FALSE(r.Run.LastSecond.LeapConfirmed);
    }
}

// A station that keeps summer time a week past the rule's end: the confirmed minutes are shown
// as the frame says (BST, UTC+1), not as the rule would have it.
TEST(StationCivilTime, MsfBstBitThatDisagreesWithTheRuleIsShownAsTheFrameSays) {
    TStationPlay play;
    play.SummerFromUnixMs = MsOf(2027y / March / 28d, 1h);
    play.SummerToUnixMs = MsOf(2027y / November / 7d, 1h); // the rule ends it on 31 October
    const std::int64_t start = MsOf(2027y / November / 3d, 9h);
    TStationPlayRun r(TStationId::Msf, play, start - 999);
    r.Run.Play(r.Signal, 30 * 60000.0);
    EXPECT_EQ(r.WrongMinutes(play), 0);
    int shownInBst = 0;
    for (const TLockMinute &m : r.Run.Minutes) {
        EXPECT_TRUE(m.Civil.SummerTime) << "UTC " << m.Utc;
        shownInBst += m.Civil.SummerTime && m.Civil.Hour == 10 ? 1 : 0;
    }
    EXPECT_GE(shownInBst, 25);
}

// WWVB's time is UTC; its daylight time bits give US summer time for the display, changing on
// the day of the change at the table's hour.
TEST(StationCivilTime, WwvbShowsUsDaylightTimeFromItsBits) {
    struct TDay {
        year_month_day Day;
        minutes TimeOfDay;
        bool Summer;
    };
    for (const TDay d :
         {TDay{2027y / January / 20d, 12h, false}, TDay{2027y / July / 20d, 3h, true},
          TDay{2027y / March / 14d, 3h, false}, TDay{2027y / March / 14d, 13h, true},
          TDay{2027y / November / 7d, 3h, true}, TDay{2027y / November / 7d, 13h, false}}) {
        TStationPlayRun r(TStationId::Wwvb, {}, MsOf(d.Day, d.TimeOfDay) - 2222);
        r.Run.Play(r.Signal, 15 * 60000.0);
        ASSERT_FALSE(r.Run.Minutes.empty());
        EXPECT_EQ(r.WrongMinutes({}), 0);
        for (const TLockMinute &m : r.Run.Minutes) {
            EXPECT_EQ(m.Civil.SummerTime, d.Summer) << "UTC " << m.Utc;
            EXPECT_EQ(m.Civil.Hour * 60 + m.Civil.Minute, m.Utc % 86400 / 60);
        }
    }
}

} // namespace
