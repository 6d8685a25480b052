// libFuzzer target: the time lock driven by arbitrary step sequences. Each input starts either
// from nothing or from a lock that has already locked onto two minutes of generated signal (a
// copy made once), and then plays its own steps: a gap (small, large, backward or not a number)
// and a line mask that follows the generated signal (clean, or with the flaws of the real module
// the noise model was fitted to), its opposite, a constant or the input's own bits, repeated for
// a number of 5 ms steps. Everything the lock reports is checked against what
// it promises its owner.

#include "Dcf77Noise.h"
#include "Dcf77Signal.h"
#include "TimeLock.h"

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

using namespace std::chrono;

void Require(bool condition) {
    if (!condition) std::abort();
}

// Two minutes before the autumn change, so that inputs can run across it.
const std::int64_t kStartUnixMs =
    sys_time<milliseconds>(sys_days{2026y / October / 25d} + 0h + 57min + 20s)
        .time_since_epoch()
        .count();
constexpr double kLockedAfterMs = 150000; // locked since 100 s; the change comes at 160 s
constexpr int kMostSteps = 3000;          // 15 s of steps keep an input cheap

const TDcf77Signal &Generator() {
    static const TDcf77Signal signal;
    return signal;
}

std::uint8_t GeneratedMask(double axisMs) {
    return Generator().MaskAtUnixMs(kStartUnixMs + static_cast<std::int64_t>(std::floor(axisMs)));
}

// The same signal as the real module gives it: wandering edges, spikes, lost pulses, its rate.
std::uint8_t FittedMask(double axisMs) {
    static const TGeneratedPulses pulses(Generator());
    static const TNoisySignal signal(pulses, RealModuleNoise(), kStartUnixMs);
    return signal.MaskAt(axisMs);
}

// A lock that has played the first two minutes and more, clean, at 5 ms.
const TTimeLock &LockedLock() {
    static const TTimeLock locked = [] {
        TTimeLock lock;
        for (double ms = 0; ms < kLockedAfterMs; ms += 5)
            lock.Step(ms, GeneratedMask(ms));
        Require(lock.State() == TLockState::TimeLocked);
        return lock;
    }();
    return locked;
}

void CheckSecond(const TLockSecond &s, double lastStart) {
    Require(std::isfinite(s.StartMs) && s.StartMs > lastStart);
    Require(s.SecondOfMinute >= -1 && s.SecondOfMinute <= 60);
    Require(s.Quality >= 0 && s.Quality <= 1);
    Require(s.Bit >= -1 && s.Bit <= 1 && s.BitConfidence >= 0 && s.BitConfidence <= 1);
    Require(s.State != TLockState::Searching);
    const bool timeKnown = s.State == TLockState::TimeLocked || s.State == TLockState::Holdover;
    Require(s.HasUtc == timeKnown);
    Require(s.HoldoverSeconds >= 0 && (s.State == TLockState::Holdover || s.HoldoverSeconds == 0));
    if (s.HasUtc) {
        Require(s.SecondOfMinute >= 0);
        Require(s.LeapSecondNow == (s.SecondOfMinute == 60));
        Require((s.Utc % 60 + 60) % 60 == (s.LeapSecondNow ? 59 : s.SecondOfMinute));
    }
}

void CheckMinute(const TLockMinute &m, const TTimeLockConfig &config) {
    Require(std::isfinite(m.StartMs));
    Require(m.State == TLockState::TimeLocked || m.State == TLockState::Holdover);
    Require(m.Utc % 60 == 0);
    Require(m.HoldoverSeconds >= 0 && m.HoldoverSeconds <= config.HoldoverLimitSeconds);
    const TLockCivilTime expected = CivilTimeAt(m.Utc, m.Civil.SummerTime);
    Require(expected.Year == m.Civil.Year && expected.Month == m.Civil.Month &&
            expected.Day == m.Civil.Day && expected.Hour == m.Civil.Hour &&
            expected.Minute == m.Civil.Minute && expected.DayOfWeek == m.Civil.DayOfWeek);
    Require(m.Civil.Year >= config.ReferenceYear - 50 && m.Civil.Year <= config.ReferenceYear + 50);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    const bool fromLocked = (data[0] & 1) != 0;
    TTimeLock lock = fromLocked ? LockedLock() : TTimeLock();
    const TTimeLockConfig config;
    double lastStart = -std::numeric_limits<double>::infinity();
    lock.OnSecond = [&](const TLockSecond &s) {
        CheckSecond(s, lastStart);
        lastStart = s.StartMs;
    };
    lock.OnMinute = [&config](const TLockMinute &m) { CheckMinute(m, config); };

    double ms = fromLocked ? kLockedAfterMs : 0;
    int steps = 0;
    for (std::size_t i = 1; i + 2 < size && steps < kMostSteps; i += 3) {
        const std::uint8_t kind = data[i], value = data[i + 1], repeat = data[i + 2];
        // The time of the first step of this entry.
        switch (kind >> 5) {
        case 0: ms += 5; break;
        case 1: ms += value * 10.0; break;        // up to 2.5 s late
        case 2: ms += value * 1000.0 * 60; break; // up to four hours away
        case 3: ms -= value; break;               // backward: ignored
        case 4:
            lock.Step(std::numeric_limits<double>::quiet_NaN(), 1); // not a number: ignored
            break;
        default: ms += 5 + value / 64.0; break; // a little late
        }
        for (int k = 0; k <= repeat && steps < kMostSteps; ++k, ms += 5, ++steps) {
            std::uint8_t mask = 0;
            const std::uint8_t signal = (kind & 4) != 0 ? FittedMask(ms) : GeneratedMask(ms);
            switch (kind & 3) {
            case 0: mask = signal; break;
            case 1: mask = signal ? 0 : 1; break;
            case 2: mask = value & 0x0F; break;
            case 3: mask = ((value >> (k % 8)) & 1) ? 4 : 0; break;
            }
            lock.Step(ms, mask);
        }
    }
    return 0;
}
