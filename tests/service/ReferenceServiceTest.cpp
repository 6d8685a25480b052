// The core on generated signal in virtual time: no sample before the time is locked, then one per
// second whose true second and offset are those of the signal, not of the computer's clock.

#include "ReferenceService.h"
#include "Dcf77Signal.h"
#include "MetricsText.h"
#include "ScriptedPulses.h"
#include "StationSignal.h"
#include "StatusJson.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

class TRecordingSink : public TSampleSink {
public:
    void Send(const TReferenceSample &sample) override { Samples.push_back(sample); }
    bool Delivered() const override { return true; }
    std::string LastError() const override { return {}; }
    std::vector<TReferenceSample> Samples;
};

// 2026-03-10 09:00:00 UTC; any minute would do.
constexpr std::int64_t kStartUnixMs = 1'773'133'200'000;

// Plays the signal in 5 ms steps through a service whose computer's clock is systemFastMs ahead
// of true time and whose receiver shows every second delayMs late.
struct TServiceRun {
    TServiceRun(double systemFastMs, double receiverDelayMs, double configuredDelayMs,
                bool logEveryMinute = false) {
        FSystemFastNs = static_cast<std::int64_t>(systemFastMs * 1e6);
        FDelayMs = receiverDelayMs;
        TReferenceConfig config;
        config.ReceiverDelayMs = configuredDelayMs;
        config.Lock.ReferenceYear = 2026;
        config.LogEveryMinute = logEveryMinute;
        Service = std::make_unique<TReferenceService>(
            config, std::vector<TSampleSink *>{&Sink},
            [this](TLogLevel, const std::string &line) { Log.push_back(line); },
            [this] { return Clocks; });
    }

    // Steps until trueMs after the start, the monotonic clock counting from 1000 s.
    void PlayUntil(std::int64_t untilMs, std::int64_t signalOffUntil = -1) {
        for (; FAtMs < untilMs; FAtMs += 5) {
            const std::int64_t unixMs = kStartUnixMs + FAtMs;
            Clocks.MonotonicNs = (1'000'000 + FAtMs) * 1'000'000;
            Clocks.RealtimeNs = unixMs * 1'000'000 + FSystemFastNs;
            const bool signalOn = FAtMs >= signalOffUntil;
            const std::uint8_t mask =
                signalOn ? Signal.MaskAtUnixMs(unixMs - static_cast<std::int64_t>(FDelayMs)) : 0;
            Service->Step(Clocks.MonotonicNs, mask);
        }
    }

    // The same signal handed over as changes at their own instants, which lie phaseNs after the
    // points of the 5 ms grid that starts with the first reading.
    void PlayEdgesUntil(std::int64_t untilMs, std::int64_t phaseNs) {
        std::uint8_t mask = Signal.MaskAtUnixMs(kStartUnixMs - 1);
        Service->StepEdge((1'000'000 + FAtMs - 1) * 1'000'000, mask);
        for (; FAtMs < untilMs; ++FAtMs) {
            const std::int64_t unixMs = kStartUnixMs + FAtMs;
            Clocks.MonotonicNs = (1'000'000 + FAtMs) * 1'000'000 + phaseNs;
            Clocks.RealtimeNs = unixMs * 1'000'000 + FSystemFastNs;
            const std::uint8_t now = Signal.MaskAtUnixMs(unixMs);
            if (now != mask) Service->StepEdge(Clocks.MonotonicNs, now);
            mask = now;
            // The waiter's queue is taken now and then, a second at a time.
            if (FAtMs % 1000 == 999) Service->StepQuietThrough(Clocks.MonotonicNs);
        }
    }

    TDcf77Signal Signal;
    TRecordingSink Sink;
    std::vector<std::string> Log;
    TClockReading Clocks;
    std::unique_ptr<TReferenceService> Service;

private:
    std::int64_t FSystemFastNs = 0;
    double FDelayMs = 0;
    std::int64_t FAtMs = 0;
};

} // namespace

TEST(ReferenceService, SamplesCarryTheSignalsSecondsAgainstTheSystemClock) {
    struct TCase {
        double SystemFastMs, ReceiverDelayMs, ConfiguredDelayMs, ExpectedOffsetMs;
    };
    const TCase cases[] = {
        {0, 0, 0, 0},
        {30, 0, 0, -30},     // the computer's clock is ahead: true time minus it is negative
        {-250, 0, 0, 250},   // behind
        {0, 40, 40, 0},      // a receiver's delay, known and taken off
        {0, 40, 0, -40},     // the same delay not taken off shows as the clock being ahead
        {12, 150, 100, -62}, // both at once
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.ExpectedOffsetMs);
        TServiceRun run(c.SystemFastMs, c.ReceiverDelayMs, c.ConfiguredDelayMs);
        run.PlayUntil(4 * 60'000);
        ASSERT_GT(run.Sink.Samples.size(), 60u);
        const TReferenceSample &first = run.Sink.Samples.front();
        for (std::size_t i = 0; i < run.Sink.Samples.size(); ++i) {
            const TReferenceSample &sample = run.Sink.Samples[i];
            // Consecutive UTC seconds, none skipped or repeated.
            EXPECT_EQ(sample.UtcSeconds, first.UtcSeconds + static_cast<std::int64_t>(i));
            // Within a 5 ms step of the truth.
            EXPECT_NEAR(sample.OffsetSeconds() * 1000, c.ExpectedOffsetMs, 5.0);
            EXPECT_EQ(sample.Leap, TLeapWarning::None);
        }
        // The last sample is of a second that has begun by the end of the run.
        EXPECT_LE(run.Sink.Samples.back().UtcSeconds * 1000, kStartUnixMs + 4 * 60'000);
        const TServiceStatus status = run.Service->Status();
        EXPECT_EQ(status.SamplesSent, static_cast<long long>(run.Sink.Samples.size()));
        // The status gives the same offset the other way round: the computer's clock less the
        // true time.
        ASSERT_TRUE(status.Reception.Time);
        EXPECT_NEAR(status.Reception.Time->ClockOffsetMs, -c.ExpectedOffsetMs, 5.0);
    }
}

TEST(ReferenceService, NothingIsSentUntilTheTimeIsLockedAndEachStateIsLoggedOnce) {
    TServiceRun run(0, 0, 0);
    run.PlayUntil(50'000);
    EXPECT_TRUE(run.Sink.Samples.empty());
    EXPECT_EQ(run.Service->Status().State, TLockState::SecondLocked);
    run.PlayUntil(4 * 60'000);
    EXPECT_EQ(run.Service->Status().State, TLockState::TimeLocked);
    ASSERT_EQ(run.Log.size(), 2u);
    EXPECT_EQ(run.Log[0], "second locked: reading the minute");
    EXPECT_EQ(run.Log[1].rfind("time locked: 2026-03-10T09:0", 0), 0u) << run.Log[1];
    ASSERT_TRUE(run.Service->Status().LastUtc.has_value());
}

TEST(ReferenceService, WithoutASinkEveryMinuteIsLogged) {
    TServiceRun run(0, 0, 0, true);
    run.PlayUntil(4 * 60'000 + 500);
    ASSERT_EQ(run.Log.size(), 4u);
    EXPECT_EQ(run.Log[1], "time locked: 2026-03-10T09:02:00Z (signal quality 100 %, excellent)");
    EXPECT_EQ(run.Log[2].rfind("locked: 2026-03-10T09:03:00Z (signal quality ", 0), 0u);
    EXPECT_EQ(run.Log[3].rfind("locked: 2026-03-10T09:04:00Z (signal quality ", 0), 0u);
    // The minutes logged are those counted, in the hour of the computer's clock they began.
    const TReceptionFigures reception = run.Service->Status().Reception;
    EXPECT_EQ(reception.LockMinutesTotal, 3);
    ASSERT_FALSE(reception.Hours.empty());
    EXPECT_EQ(reception.Hours.back().StartUnixS, kStartUnixMs / 1000);
    EXPECT_EQ(reception.Hours.back().LockMinutes, 3);
    EXPECT_EQ(reception.Histogram.Total(), 240u - 4u); // second 59 sends no pulse
}

TEST(ReferenceService, SamplesStopOnceHoldoverPassesItsBound) {
    TServiceRun run(0, 0, 0);
    run.PlayUntil(4 * 60'000);
    ASSERT_EQ(run.Service->Status().State, TLockState::TimeLocked);
    // The receiver goes silent for ten minutes.
    run.PlayUntil(14 * 60'000, 14 * 60'000);
    const std::size_t sent = run.Sink.Samples.size();
    const std::int64_t lastSent = run.Sink.Samples.back().UtcSeconds * 1000 - kStartUnixMs;
    // Carried through the bound after the last readable minute (09:04), and not one second more.
    EXPECT_EQ(lastSent, 4 * 60'000 + 120'000);
    run.PlayUntil(15 * 60'000, 14 * 60'000);
    EXPECT_EQ(run.Sink.Samples.size(), sent);
    EXPECT_NE(run.Service->Status().State, TLockState::TimeLocked);
    EXPECT_EQ(run.Log.back(),
              "holdover longer than 120 s: no samples until a minute is read again");
}

// A 5 ms poller knows an edge only to its step, and one whose grid lies at a fixed distance from
// the seconds shows that as a constant offset; changes handed over at their own instants, though
// the lock still gets the poller's grid between them, place the seconds where they are.
TEST(ReferenceService, ChangesAtTheirOwnInstantsLeaveNoOffsetOfThePollingGrid) {
    constexpr std::int64_t kPhaseNs = 1'700'000; // each second 1.7 ms after a grid point
    TServiceRun edges(0, 0, 0);
    edges.PlayEdgesUntil(5 * 60'000, kPhaseNs);
    ASSERT_GT(edges.Sink.Samples.size(), 100u);
    double sum = 0;
    for (const TReferenceSample &sample : edges.Sink.Samples)
        sum += sample.OffsetSeconds() * 1000;
    EXPECT_NEAR(sum / static_cast<double>(edges.Sink.Samples.size()), 0.0, 0.05);
    for (const TReferenceSample &sample : edges.Sink.Samples)
        EXPECT_NEAR(sample.OffsetSeconds() * 1000, 0.0, 0.3);
}

// The reception figures' clock offset (the status file's clock_offset_ms) to its fraction of a
// millisecond: a computer's clock 0.9 ms fast reads 0.9 ms, not the whole milliseconds' 0.
TEST(ReferenceService, TheClockOffsetKeepsItsFractionOfAMillisecond) {
    for (const double fastMs : {0.9, -0.4, 12.25}) {
        SCOPED_TRACE(fastMs);
        TServiceRun edges(fastMs, 0, 0);
        edges.PlayEdgesUntil(4 * 60'000, 1'700'000);
        const TServiceStatus status = edges.Service->Status();
        ASSERT_TRUE(status.Reception.Time);
        EXPECT_NEAR(status.Reception.Time->ClockOffsetMs, fastMs, 0.1);
    }
}

// Another station through the service set to it: its signal, shown 45 ms late as the real WWVB
// module's is, with that delay configured, gives consecutive seconds at the true time, and the
// status, its file and the metrics name the station.
TEST(ReferenceService, AnotherStationsSecondsAreSentWhenTheLockIsSetToIt) {
    struct TCase {
        TStationId Station;
        const char *Name;
        int BinMs; // 60 bins reach past the station's longest pulse: WWVB's 800 ms, MSF's 500
    };
    for (const TCase c : {TCase{TStationId::Wwvb, "wwvb", 20}, TCase{TStationId::Msf, "msf", 10}}) {
        SCOPED_TRACE(c.Name);
        const TStationSignal signal(c.Station);
        TRecordingSink sink;
        TClockReading clocks;
        TReferenceConfig config;
        config.ReceiverDelayMs = 45;
        config.Lock.ReferenceYear = 2026;
        config.Lock.Station = c.Station;
        TReferenceService service(
            config, {&sink}, [](TLogLevel, const std::string &) {}, [&clocks] { return clocks; });
        for (std::int64_t atMs = 0; atMs < 5 * 60'000; atMs += 5) {
            clocks.MonotonicNs = (1'000'000 + atMs) * 1'000'000;
            clocks.RealtimeNs = (kStartUnixMs + atMs) * 1'000'000;
            service.Step(clocks.MonotonicNs, signal.MaskAtUnixMs(kStartUnixMs + atMs - 45));
        }
        ASSERT_GT(sink.Samples.size(), 60u);
        for (std::size_t i = 0; i < sink.Samples.size(); ++i) {
            const TReferenceSample &sample = sink.Samples[i];
            EXPECT_EQ(sample.UtcSeconds,
                      sink.Samples.front().UtcSeconds + static_cast<std::int64_t>(i));
            EXPECT_NEAR(sample.OffsetSeconds() * 1000, 0, 5.0) << i;
            EXPECT_EQ(sample.Leap, TLeapWarning::None);
        }
        const TServiceStatus status = service.Status();
        EXPECT_EQ(status.Station, c.Station);
        const nlohmann::json json = nlohmann::json::parse(StatusJson(status, kStartUnixMs / 1000));
        EXPECT_EQ(json["station"], c.Name);
        EXPECT_EQ(json["state"], "locked");
        // The pulse lengths are the station's: its long pulses (the markers) in the histogram,
        // none beyond it.
        const nlohmann::json &lengths = json["pulse_lengths"];
        EXPECT_EQ(lengths["bin_ms"], c.BinMs);
        EXPECT_EQ(lengths["longer"], 0);
        int longPulses = 0;
        for (std::size_t bin = 400 / c.BinMs; bin < lengths["counts"].size(); ++bin)
            longPulses += lengths["counts"][bin].get<int>();
        EXPECT_GE(longPulses, 4) << lengths.dump(); // a marker a minute at least
        const std::string metrics = MetricsText(status, kStartUnixMs / 1000);
        const std::string top = c.BinMs == 20 ? "1.2" : "0.6";
        EXPECT_NE(metrics.find("\ndcf77_pulse_length_seconds_bucket{le=\"" + top + "\"} "),
                  std::string::npos)
            << metrics;
        EXPECT_NE(metrics.find("\ndcf77_station_info{station=\"" + std::string(c.Name) + "\","),
                  std::string::npos)
            << metrics;
        EXPECT_NE(metrics.find("\ndcf77_lock_state{state=\"locked\"} 1\n"), std::string::npos);
    }
}

// DCF77 announces a leap second through the hour before it (A2). Once the lock holds the
// announcement for an hour that ends a 30 June, every sample tells the time service so; the
// inserted second 23:59:60 itself has no POSIX second and is not sent, and after it the flag is
// gone.
TEST(ReferenceService, TheAnnouncedLeapSecondIsFlaggedAndItsSecondNotSent) {
    using namespace std::chrono;
    const std::int64_t leapAtMs = sys_days{2027y / July / 1d}.time_since_epoch() / 1ms;
    const std::int64_t leapUtc = leapAtMs / 1000;
    const std::int64_t startMs = leapAtMs - 25 * 60'000 - 2'345;
    const TScriptedPulses pulses(leapAtMs);
    TRecordingSink sink;
    TClockReading clocks;
    TReferenceConfig config;
    config.Lock.ReferenceYear = 2027;
    TReferenceService service(
        config, {&sink}, [](TLogLevel, const std::string &) {}, [&clocks] { return clocks; });
    // The transmitter's milliseconds run on through the leap second, as the computer's do.
    for (std::int64_t sentMs = startMs; sentMs < leapAtMs + 6 * 60'000; sentMs += 5) {
        clocks.MonotonicNs = (1'000'000 + sentMs - startMs) * 1'000'000;
        clocks.RealtimeNs = sentMs * 1'000'000;
        service.Step(clocks.MonotonicNs, pulses.PulseAt(sentMs) ? LineCTS : 0);
    }
    ASSERT_GT(sink.Samples.size(), 600u);
    bool flaggedBefore = false;
    for (std::size_t i = 0; i < sink.Samples.size(); ++i) {
        const TReferenceSample &sample = sink.Samples[i];
        // Every UTC second once: 23:59:59 is not sent again for 23:59:60.
        EXPECT_EQ(sample.UtcSeconds,
                  sink.Samples.front().UtcSeconds + static_cast<std::int64_t>(i));
        if (sample.UtcSeconds == leapUtc - 30) flaggedBefore = sample.Leap == TLeapWarning::Insert;
        if (sample.UtcSeconds >= leapUtc + 120) {
            EXPECT_EQ(sample.Leap, TLeapWarning::None) << sample.UtcSeconds - leapUtc;
        }
    }
    EXPECT_TRUE(flaggedBefore);
    EXPECT_GT(sink.Samples.back().UtcSeconds, leapUtc + 240);
}

namespace {

// The leap flag follows every station's announcement: WWVB's warning bit, read through the
// last day of June, gives chrony "insert" until the leap second, and nothing after it.
TEST(ReferenceService, WwvbsLeapSecondWarningSetsTheLeapFlagOnItsDay) {
    const std::int64_t leapAtMs = 1'814'400'000'000; // 2027-07-01 00:00 UTC
    TStationPlay play;
    play.LeapAtUnixMs = leapAtMs;
    const TStationSignal wwvb(TStationId::Wwvb, LineCTS, false, play);
    TRecordingSink sink;
    TClockReading clocks;
    TReferenceConfig config;
    config.Lock.Station = TStationId::Wwvb;
    TReferenceService service(
        config, {&sink}, [](TLogLevel, const std::string &) {}, [&clocks] { return clocks; });
    const std::int64_t startMs = leapAtMs - 25 * 60'000 - 321;
    for (std::int64_t atMs = 0; atMs < 35 * 60'000; atMs += 5) {
        clocks.MonotonicNs = (1'000'000 + atMs) * 1'000'000;
        clocks.RealtimeNs = (startMs + atMs) * 1'000'000;
        service.Step(clocks.MonotonicNs, wwvb.MaskAtUnixMs(startMs + atMs));
    }
    const std::int64_t leapUtc = leapAtMs / 1000;
    int insertBefore = 0, afterLeap = 0;
    for (const TReferenceSample &sample : sink.Samples) {
        if (sample.UtcSeconds < leapUtc && sample.Leap == TLeapWarning::Insert) ++insertBefore;
        if (sample.UtcSeconds >= leapUtc) {
            ++afterLeap;
            EXPECT_EQ(sample.Leap, TLeapWarning::None) << sample.UtcSeconds;
        }
    }
    EXPECT_GE(insertBefore, 10 * 60);
    EXPECT_GE(afterLeap, 5 * 60);
    ASSERT_FALSE(sink.Samples.empty());
    EXPECT_EQ(sink.Samples.back().Leap, TLeapWarning::None);
}

} // namespace
