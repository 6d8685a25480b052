#include "SimulatedReceiver.h"

#include "Dcf77Platform.h"
#include "PollThread.h"

#include <QDateTime>

#include <utility>

namespace {

// The signal changes at least every two seconds (DCF77's minute mark has no pulse; every other
// station pulses in every second, and JJY's call sign is keyed within its seconds).
constexpr std::int64_t kLongestQuietMs = 2100;

} // namespace

TSimulatedReceiver::TSimulatedReceiver(TUnixMsClock now, TSignalShape shape,
                                       TMonotonicNsClock monotonicNow, TStationId station)
    : FNow(std::move(now)), FShape(shape), FSignal(shape), FMonotonicNow(std::move(monotonicNow)) {
    PlayStation(station);
}

void TSimulatedReceiver::PlayStation(TStationId station) {
    if (station == TStationId::Dcf77)
        FStation.reset();
    else
        FStation.emplace(station, FShape.LineMask, FShape.Inverted);
}

TSimulatedReceiver::~TSimulatedReceiver() {
    CloseSocket();
}

void TSimulatedReceiver::Connect(const std::string &) {
    FOpen = true;
    ReportStatus(HR_Connect, kSimulatedPortName);
}

std::string TSimulatedReceiver::StartEdgeWaiting(TModemLineWaiter::TNotify) {
    if (!FOpen) return "the port is not open";
    FWaiting = true;
    // Makes the next TakeEdges start afresh with the current lines.
    FGivenThroughMs = -1;
    return {};
}

// The changes since the last call, from the generator, each at the monotonic instant that its
// UTC millisecond had; the first call gives the lines as they are.
TModemLineWaiter::TTaken TSimulatedReceiver::TakeEdges() {
    TModemLineWaiter::TTaken taken;
    const std::int64_t nowMs = FNow();
    taken.CompleteThroughNs = FMonotonicNow();
    if (!FWaiting) return taken;
    // The clock read nowMs somewhere in that millisecond, half-way through it on average.
    const auto instantOf = [&](std::int64_t ms) {
        return taken.CompleteThroughNs - (nowMs - ms) * 1'000'000 - 500'000;
    };
    if (FGivenThroughMs < 0 || nowMs - FGivenThroughMs > kLongestQuietMs * 10) {
        FGivenMask = MaskAt(nowMs);
        taken.Edges.push_back({instantOf(nowMs), FGivenMask});
    } else {
        for (std::int64_t ms = FGivenThroughMs + 1; ms <= nowMs; ++ms) {
            const std::uint8_t mask = MaskAt(ms);
            if (mask == FGivenMask) continue;
            FGivenMask = mask;
            taken.Edges.push_back({instantOf(ms), mask});
        }
    }
    FGivenThroughMs = nowMs;
    return taken;
}

std::int64_t TSimulatedReceiver::NextEdgeNs() {
    if (!FWaiting || FGivenThroughMs < 0) return -1;
    for (std::int64_t ms = FGivenThroughMs + 1; ms <= FGivenThroughMs + kLongestQuietMs; ++ms)
        if (MaskAt(ms) != FGivenMask) return FMonotonicNow() + (ms - FNow()) * 1'000'000;
    return -1;
}

void TSimulatedReceiver::CloseSocket() {
    FOpen = false;
    FWaiting = false;
    // Without the grid point, the line reads fall back to Lines(), which gives 0 while closed.
    FGridPoint = nullptr;
    ReportStatus(HR_SerialClose, kSimulatedPortName);
}

std::int64_t TSimulatedReceiver::SystemUnixMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

std::int64_t TSimulatedReceiver::SystemMonotonicNs() {
    return TMonotonicClock::System().Now();
}
