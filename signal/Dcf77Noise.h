#pragma once

// A receiver with flaws, for the generated signal: spikes, lost and stretched pulses, fading
// bursts, a tick count that runs at another rate than the transmitter, and a constant delay.
// Tests and the lock benchmark put whole days of such signal through both decoders and still
// know the true time of every edge. Everything is drawn from a counter-based generator keyed by
// the second, so the same model and seed give the same signal in any order of calls. The flaws
// act wherever a station's pulses lie in the second, as its table says: DCF77's 100 and 200 ms
// as much as WWVB's 800 ms markers and JJY's full-carrier seconds.

#include "Dcf77Signal.h"
#include "StationTable.h"

#include <array>
#include <cstdint>
#include <vector>

struct TNoiseModel {
    double SpikesPerSecond = 0; // short false changes of the level, anywhere in the second
    double SpikeMinMs = 2, SpikeMaxMs = 15;
    // A spike turns the level over by default; a receiver that picks up a burst of interference
    // holds its output active instead, whatever the pulse (and a spike late in a second runs on
    // into the next).
    bool SpikesHoldActive = false;
    double DroppedPulses = 0;   // share of seconds whose pulses the receiver loses entirely
    double StretchedPulses = 0; // share of seconds whose pulses end late
    double StretchMaxMs = 40;   // by up to this much
    double FadesPerHour = 0;    // bursts in which the output chatters at random
    double FadeMaxSeconds = 20;
    // A module whose gain control collapses sends each pulse as a comb of fragments: every
    // BrokenStepMs step of a pulse is lost on its own with this probability.
    double BrokenStepShare = 0;
    double BrokenStepMs = 5;
    // Outages: whole minutes in which no signal comes through at all (the line at rest), a
    // share OutagesPerHour / 60 of the minutes starting one of 1 to OutageMaxMinutes minutes.
    double OutagesPerHour = 0;
    int OutageMaxMinutes = 10;
    // The receiver's second lasts 1000 * (1 + RateError) ms on the tick count (0.003: 0.3 %).
    double RateError = 0;
    double DelayMs = 0; // every edge reaches the line this much late
    // A real module's edges wander around their true place from one second to the next, start
    // and end independently: the standard deviation of each (normal, cut at kMaxWanderMs).
    double StartWanderMs = 0, EndWanderMs = 0;
    double EndLateMs = 0; // and the ends lie this much late on average
    std::uint64_t Seed = 1;
};

constexpr double kMaxWanderMs = 30;

// The flaws of the real module in tests/data/realdata, as measured there (docs/time-lock.md):
// pulse starts wandering 8.6 ms and ends 9.0 ms (standard deviations) around their place, the
// ends 2.7 ms late on average, 0.24
// spikes a second lasting 10 to 55 ms, 2 % of pulses lost, 1 % stretched by up to 40 ms, and a
// clock that runs 515 ppm fast against the signal.
TNoiseModel RealModuleNoise(std::uint64_t seed = 1);

// Where the clean pulses come from: the generator, or a test's own minutes.
class TPulseSource {
public:
    virtual ~TPulseSource() = default;
    // True while a pulse is being sent at this UTC instant.
    virtual bool PulseAt(std::int64_t unixMs) const = 0;
    // The station whose symbols the pulses follow: where in a second they may begin and end.
    virtual const TStationTable &Station() const { return StationTable(TStationId::Dcf77); }
};

// The generator's pulses.
class TGeneratedPulses : public TPulseSource {
public:
    explicit TGeneratedPulses(const TDcf77Signal &signal) : FSignal(signal) {}
    bool PulseAt(std::int64_t unixMs) const override {
        return (FSignal.MaskAtUnixMs(unixMs) != 0) != FSignal.Shape().Inverted;
    }

private:
    const TDcf77Signal &FSignal;
};

// The modem lines of a flawed receiver over time. The time axis counts milliseconds from the
// run's start on the computer's tick count; the transmitter's UTC instant startUnixMs is sent at
// axis 0. Calls in time order cost a few operations each; an instance is for one thread.
class TNoisySignal {
public:
    TNoisySignal(const TPulseSource &pulses, TNoiseModel model, std::int64_t startUnixMs,
                 std::uint8_t lineMask = LineCTS, bool inverted = false);

    std::uint8_t MaskAt(double axisMs) const;
    // The pulse level on the line, before the polarity and the line mask.
    bool PulseAt(double axisMs) const;
    // The axis instant at which what was sent at this UTC instant reaches the line.
    double AxisMsOf(std::int64_t unixMs) const;
    const TNoiseModel &Model() const { return FModel; }

private:
    struct TSecondPlan {
        std::int64_t Second = INT64_MIN;
        bool Dropped = false;
        double StretchMs = 0;
        int Spikes = 0;
        std::array<double, 64> SpikeFrom{}, SpikeTo{};
    };
    struct TMinutePlan {
        std::int64_t Minute = INT64_MIN;
        std::int64_t FadeFrom = 0, FadeTo = 0; // UTC ms; empty when equal
    };
    struct TOutagePlan {
        std::int64_t Minute = INT64_MIN;
        bool Out = false;
    };

    const TSecondPlan &PlanOfSecond(std::int64_t second) const;
    // How far the clean signal's time is shifted at this instant: by the start's wander near an
    // edge where a pulse starts (the second's own, or the next one's just before it), by the
    // end's wander near one where a pulse ends, and not at all farther than kMaxWanderMs from
    // any edge the station may send.
    double WanderShiftMs(std::int64_t second, double intoSecond) const;
    const TMinutePlan &PlanOfMinute(std::int64_t minute) const;
    bool InFade(std::int64_t unixMs) const;
    bool InOutage(std::int64_t unixMs) const;
    bool SpikeAt(const TSecondPlan &plan, double intoSecond) const;

    const TPulseSource &FPulses;
    TNoiseModel FModel;
    std::int64_t FStartUnixMs;
    std::uint8_t FLineMask;
    bool FInverted;
    // Every place in a second, 0 to 1000 ms, at which one of the station's symbols (or its
    // keying) may begin or end a pulse, in order.
    std::vector<int> FEdgeMs;
    // By second modulo 3: the second before (its spikes may run on), this one and the next (its
    // pulse may start early).
    mutable std::array<TSecondPlan, 3> FSeconds;
    mutable TOutagePlan FOutage;
    mutable std::array<TMinutePlan, 2> FMinutes; // by minute parity: this one and the one before
};
