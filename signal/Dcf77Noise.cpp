#include "Dcf77Noise.h"

#include <algorithm>
#include <cmath>

namespace {

std::uint64_t SplitMix(std::uint64_t &state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Random numbers of one second or minute: the same key always gives the same sequence.
struct TDraws {
    std::uint64_t State;
    TDraws(std::uint64_t seed, std::int64_t key, std::uint64_t stream)
        : State(seed * 0x2545F4914F6CDD1Dull ^ static_cast<std::uint64_t>(key) ^ (stream << 56)) {
        SplitMix(State);
    }
    double Uniform() { return static_cast<double>(SplitMix(State) >> 11) * 0x1.0p-53; }
    double Between(double a, double b) { return a + (b - a) * Uniform(); }
    // A normal draw (Box-Muller) cut at +-most.
    double Normal(double deviation, double most) {
        const double u = 1 - Uniform(), v = Uniform();
        const double z = std::sqrt(-2 * std::log(u)) * std::cos(2 * 3.14159265358979323846 * v);
        return std::clamp(z * deviation, -most, most);
    }
    // Poisson by multiplying uniforms; bounded, since a second holds few events.
    int Poisson(double mean, int most) {
        if (mean <= 0) return 0;
        const double limit = std::exp(-mean);
        int count = 0;
        for (double p = Uniform(); p > limit && count < most; p *= Uniform())
            ++count;
        return count;
    }
};

// Each kind of draw has its own stream, so that a model without wander draws exactly what it
// drew before wander was added.
constexpr std::uint64_t kSecondStream = 1, kMinuteStream = 2, kChatterStream = 3, kWanderStream = 4,
                        kBrokenStream = 5, kOutageStream = 6;
constexpr std::int64_t kChatterSlotMs = 7;
constexpr double kStretchMinMs = 10;
// A stretch begins past the start's wander, so that it reads nothing of the second before.
constexpr double kStretchFromMs = 50;
// A second's own pulses lie before here; after it, the next second's may already have begun.
constexpr double kOwnPartEndMs = 1000 - kMaxWanderMs;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::vector<int> EdgesOf(const TStationTable &table) {
    std::vector<int> edges = {0, 1000};
    for (const TSymbolShape &symbol : table.Symbols)
        for (const TPulseSpan &span : symbol.Pulses) {
            edges.push_back(span.FromMs);
            edges.push_back(span.ToMs);
        }
    // The keying's units run on from the start of its first second.
    if (table.KeyingUnitMs > 0)
        for (std::size_t unit = 0; unit <= table.Keying.size(); ++unit)
            edges.push_back(static_cast<int>(unit * table.KeyingUnitMs % 1000));
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

} // namespace

TNoiseModel RealModuleNoise(std::uint64_t seed) {
    TNoiseModel m;
    m.SpikesPerSecond = 0.24;
    m.SpikeMinMs = 10;
    m.SpikeMaxMs = 55;
    m.DroppedPulses = 0.02;
    m.StretchedPulses = 0.01;
    m.StretchMaxMs = 40;
    m.RateError = 515e-6;
    m.StartWanderMs = 8.6;
    m.EndWanderMs = 9.0;
    m.EndLateMs = 2.7;
    m.Seed = seed;
    return m;
}

TNoisySignal::TNoisySignal(const TPulseSource &pulses, TNoiseModel model, std::int64_t startUnixMs,
                           std::uint8_t lineMask, bool inverted)
    : FPulses(pulses), FModel(model), FStartUnixMs(startUnixMs), FLineMask(lineMask),
      FInverted(inverted), FEdgeMs(EdgesOf(pulses.Station())) {}

double TNoisySignal::AxisMsOf(std::int64_t unixMs) const {
    return static_cast<double>(unixMs - FStartUnixMs) * (1 + FModel.RateError) + FModel.DelayMs;
}

const TNoisySignal::TSecondPlan &TNoisySignal::PlanOfSecond(std::int64_t second) const {
    TSecondPlan &slot = FSeconds[static_cast<std::size_t>(second - FloorDiv(second, 3) * 3)];
    if (slot.Second == second) return slot;
    TDraws draws(FModel.Seed, second, kSecondStream);
    TSecondPlan plan;
    plan.Second = second;
    plan.Dropped = draws.Uniform() < FModel.DroppedPulses;
    if (draws.Uniform() < FModel.StretchedPulses)
        plan.StretchMs = draws.Between(kStretchMinMs, FModel.StretchMaxMs);
    plan.Spikes = draws.Poisson(FModel.SpikesPerSecond, static_cast<int>(plan.SpikeFrom.size()));
    for (int i = 0; i < plan.Spikes; ++i) {
        plan.SpikeFrom[i] = draws.Between(0, 1000);
        plan.SpikeTo[i] = plan.SpikeFrom[i] + draws.Between(FModel.SpikeMinMs, FModel.SpikeMaxMs);
    }
    slot = plan;
    return slot;
}

const TNoisySignal::TMinutePlan &TNoisySignal::PlanOfMinute(std::int64_t minute) const {
    TMinutePlan &plan = FMinutes[static_cast<std::size_t>(minute & 1)];
    if (plan.Minute == minute) return plan;
    TDraws draws(FModel.Seed, minute, kMinuteStream);
    plan = {minute, 0, 0};
    if (draws.Uniform() < FModel.FadesPerHour / 60) {
        plan.FadeFrom = minute * 60000 + static_cast<std::int64_t>(draws.Between(0, 60000));
        plan.FadeTo = plan.FadeFrom +
                      static_cast<std::int64_t>(draws.Between(1000, FModel.FadeMaxSeconds * 1000));
    }
    return plan;
}

bool TNoisySignal::InFade(std::int64_t unixMs) const {
    if (FModel.FadesPerHour <= 0) return false;
    const std::int64_t minute = FloorDiv(unixMs, 60000);
    // A fade is at most a minute long, so it began in this minute or the one before.
    for (std::int64_t m = minute - 1; m <= minute; ++m) {
        const TMinutePlan &plan = PlanOfMinute(m);
        if (unixMs >= plan.FadeFrom && unixMs < plan.FadeTo) return true;
    }
    return false;
}

bool TNoisySignal::InOutage(std::int64_t unixMs) const {
    if (FModel.OutagesPerHour <= 0) return false;
    const std::int64_t minute = FloorDiv(unixMs, 60000);
    if (FOutage.Minute == minute) return FOutage.Out;
    // Out when an outage that began in one of the minutes before still lasts.
    bool out = false;
    for (std::int64_t began = minute - FModel.OutageMaxMinutes + 1; began <= minute && !out;
         ++began) {
        TDraws draws(FModel.Seed, began, kOutageStream);
        if (draws.Uniform() >= FModel.OutagesPerHour / 60) continue;
        const auto length =
            1 + static_cast<std::int64_t>(draws.Uniform() * FModel.OutageMaxMinutes);
        out = minute < began + length;
    }
    FOutage = {minute, out};
    return out;
}

bool TNoisySignal::SpikeAt(const TSecondPlan &plan, double intoSecond) const {
    for (int i = 0; i < plan.Spikes; ++i)
        if (intoSecond >= plan.SpikeFrom[i] && intoSecond < plan.SpikeTo[i]) return true;
    return false;
}

double TNoisySignal::WanderShiftMs(std::int64_t second, double intoSecond) const {
    // The nearest place where a pulse may begin or end. Real edges lie only at such places, at
    // least 2 * kMaxWanderMs apart, so farther from it no shift changes the level.
    const auto after = std::lower_bound(FEdgeMs.begin(), FEdgeMs.end(), intoSecond);
    auto nearest = after == FEdgeMs.end() ? std::prev(after) : after;
    if (after != FEdgeMs.begin() && intoSecond - *std::prev(after) < *nearest - intoSecond)
        nearest = std::prev(after);
    if (std::fabs(intoSecond - *nearest) > kMaxWanderMs) return 0;
    const std::int64_t edgeMs = second * 1000 + *nearest;
    const bool before = FPulses.PulseAt(edgeMs - 1), from = FPulses.PulseAt(edgeMs);
    if (before == from) return 0;
    // The draws of the second the edge lies in (at 1000 ms: the next one's start).
    TDraws draws(FModel.Seed, FloorDiv(edgeMs, 1000), kWanderStream);
    const double start = draws.Normal(FModel.StartWanderMs, kMaxWanderMs);
    const double end = std::clamp(draws.Normal(FModel.EndWanderMs, kMaxWanderMs) + FModel.EndLateMs,
                                  -kMaxWanderMs, kMaxWanderMs);
    return from ? start : end;
}

bool TNoisySignal::PulseAt(double axisMs) const {
    const double sentMs = (axisMs - FModel.DelayMs) / (1 + FModel.RateError);
    const std::int64_t unixMs = FStartUnixMs + static_cast<std::int64_t>(std::floor(sentMs));
    if (InFade(unixMs)) {
        TDraws chatter(FModel.Seed, FloorDiv(unixMs, kChatterSlotMs), kChatterStream);
        return chatter.Uniform() < 0.5;
    }
    const std::int64_t second = FloorDiv(unixMs, 1000);
    const double intoSecond =
        static_cast<double>(unixMs - second * 1000) + (sentMs - std::floor(sentMs));
    bool level = FPulses.PulseAt(unixMs);
    if (FModel.StartWanderMs > 0 || FModel.EndWanderMs > 0 || FModel.EndLateMs != 0) {
        level = FPulses.PulseAt(unixMs - std::llround(WanderShiftMs(second, intoSecond)));
        // A pulse that starts early begins in the second before its own; lost, it is lost there
        // too.
        if (level && intoSecond >= kOwnPartEndMs && PlanOfSecond(second + 1).Dropped) level = false;
    }
    if (InOutage(unixMs)) return false;
    // A lost second loses all its pulses, and a stretched one has every end of a pulse late:
    // the station's longest pulses as much as its shortest.
    const TSecondPlan &plan = PlanOfSecond(second);
    if (plan.Dropped && intoSecond < kOwnPartEndMs) {
        level = false;
    } else if (!level && plan.StretchMs > 0 && intoSecond >= kStretchFromMs &&
               intoSecond < kOwnPartEndMs) {
        level = FPulses.PulseAt(unixMs - static_cast<std::int64_t>(plan.StretchMs));
    }
    if (level && FModel.BrokenStepShare > 0) {
        const std::int64_t step =
            FloorDiv(unixMs, std::max<std::int64_t>(1, std::llround(FModel.BrokenStepMs)));
        level = TDraws(FModel.Seed, step, kBrokenStream).Uniform() >= FModel.BrokenStepShare;
    }
    if (!FModel.SpikesHoldActive) {
        for (int i = 0; i < plan.Spikes; ++i)
            if (intoSecond >= plan.SpikeFrom[i] && intoSecond < plan.SpikeTo[i]) level = !level;
        return level;
    }
    return level || SpikeAt(plan, intoSecond) ||
           SpikeAt(PlanOfSecond(second - 1), intoSecond + 1000);
}

std::uint8_t TNoisySignal::MaskAt(double axisMs) const {
    return PulseAt(axisMs) != FInverted ? FLineMask : 0;
}
