// The reception window's "Computer clock" on the linked decoder's poll thread, waiting for line
// changes: the time lock beside the decoder must see each change at its own instant and the
// computer's clock at each step's own instant, however late the thread wakes to step its batch.
// The simulated receiver carries the computer's own clock, so the right answer is 0.

#include "Dcf77Link.h"
#include "Dcf77Platform.h"
#include "SimulatedReceiver.h"
#include "ThreadPollTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace {

// 2026-12-15 09:59:30 UTC.
constexpr std::int64_t kStartUnixMs = 1'797'328'770'000;
constexpr std::int64_t kStartMonotonicNs = 5'000'000'000;

// A monotonic clock that runs kSpeed times as fast as the real one, so that the minutes the
// lock needs pass in seconds. The poll thread's sleeps on it end kSpeed times later than asked
// for: every batch is stepped late, as a busy machine steps it.
class TFastClock {
public:
    static constexpr std::int64_t kSpeed = 10;

    std::int64_t Now() const {
        const auto real = std::chrono::steady_clock::now() - FStart;
        return kStartMonotonicNs + kSpeed * std::chrono::nanoseconds(real).count();
    }
    // The computer's clock on this one, read to the nanosecond as the system's is, and as the
    // simulated receiver reads it, to the whole millisecond.
    double UnixMs() const {
        return static_cast<double>(kStartUnixMs) +
               static_cast<double>(Now() - kStartMonotonicNs) * 1e-6;
    }
    std::int64_t WholeUnixMs() const {
        return kStartUnixMs + (Now() - kStartMonotonicNs) / 1'000'000;
    }
    TMonotonicClock Monotonic() const {
        return {[this] { return Now(); },
                [this](std::int64_t deadlineNs) {
                    for (std::int64_t left; (left = deadlineNs - Now()) > 0;)
                        std::this_thread::sleep_for(std::chrono::nanoseconds(left / kSpeed + 1));
                },
                false};
    }

private:
    const std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
};
// The simulated receiver on the fast clock, polled on a thread that runs on it; the poll
// thread's mode line goes to onMode where one is given.
TDcf77Platform FastSimulatedPlatform(const TFastClock &clock,
                                     std::function<void(const std::string &)> onMode) {
    TDcf77Platform platform;
    platform.NewSerial = [&clock](const std::string &) -> std::unique_ptr<TSerialComponent> {
        return std::make_unique<TSimulatedReceiver>(
            [&clock] { return clock.UnixMs(); }, TSignalShape{}, [&clock] { return clock.Now(); });
    };
    platform.Clock = {[&clock] { return static_cast<std::uint32_t>(clock.Now() / 1'000'000); },
                      [] { return 2001; }};
    platform.NewWorker = [&clock, onMode] {
        TPollThreadOptions options;
        options.RealTimePriority = 0;
        options.LogWithMode = static_cast<bool>(onMode);
        options.Clock = clock.Monotonic();
        return std::make_unique<TPollThreadWorker>(
            [onMode](const std::string &line) {
                if (onMode) onMode(line);
            },
            options);
    };
    return platform;
}

TEST(ReceptionClock, TheSimulatedSignalShowsTheComputersClockOnTimeWhileWaitingForChanges) {
    const TFastClock clock;
    std::string mode;
    const TDcf77Platform platform =
        FastSimulatedPlatform(clock, [&mode](const std::string &line) { mode = line; });
    TDcf77Link link(kSimulatedPortName, true, platform, {}, [&clock] { return clock.UnixMs(); });
    ASSERT_TRUE(link.PortOpen());
    ASSERT_NE(mode.find(kEdgeMode), std::string::npos) << mode;

    // Locked within five minutes, then every second's offset for half a minute.
    const auto figures = [&] { return link.ReceptionFigures(); };
    const std::int64_t lockBy = kStartMonotonicNs + 300'000'000'000;
    while (!(figures().State == TLockState::TimeLocked && figures().Time) && clock.Now() < lockBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(figures().State, TLockState::TimeLocked);
    std::vector<double> offsets;
    for (const std::int64_t until = clock.Now() + 30'000'000'000; clock.Now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / TFastClock::kSpeed));
        if (const TReceptionFigures now = figures(); now.Time)
            offsets.push_back(now.Time->ClockOffsetMs);
    }
    ASSERT_GE(offsets.size(), 20u);
    for (const double offset : offsets)
        EXPECT_LE(std::abs(offset), 0.5) << "the computer's clock shown " << offset << " ms off";
}

// Turned to another station while the link runs on its poll thread: the simulated receiver there
// plays WWVB from then on and the lock beside the decoder reads it, time locked at the true
// second within five minutes.
TEST(ReceptionClock, TheSimulatedSignalTurnsToTheStationChosenOnThePollThread) {
    const TFastClock clock;
    const TDcf77Platform platform = FastSimulatedPlatform(clock, {});
    TDcf77Link link(kSimulatedPortName, true, platform, {}, [&clock] { return clock.UnixMs(); });
    ASSERT_TRUE(link.PortOpen());
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // some DCF77 first
    link.SetStation(TStationId::Wwvb);
    EXPECT_EQ(link.ReceptionFigures().Station, TStationId::Wwvb);

    const std::int64_t lockBy = clock.Now() + 300'000'000'000;
    TReceptionFigures figures = link.ReceptionFigures();
    while (!(figures.State == TLockState::TimeLocked && figures.Time) && clock.Now() < lockBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        figures = link.ReceptionFigures();
    }
    ASSERT_EQ(figures.State, TLockState::TimeLocked);
    ASSERT_TRUE(figures.Time);
    EXPECT_EQ(figures.Station, TStationId::Wwvb);
    // The second shown is one already read, a WWVB second about a second after its start and
    // later on a loaded machine whose clock runs ten times fast meanwhile; a second wrong by one
    // shows in the clock's offset below, which would be a whole second off.
    const double trueS = clock.UnixMs() / 1000;
    EXPECT_LE(trueS - static_cast<double>(figures.Time->Utc), 3);
    EXPECT_GE(trueS - static_cast<double>(figures.Time->Utc), 0);
    EXPECT_LE(std::abs(figures.Time->ClockOffsetMs), 0.5);
}

} // namespace
