#include "EdgePath.h"

#include <algorithm>

namespace {

// Without a decoder: the source's thread hands over at the first change at least this long
// after the last hand-over, and the poll thread takes over after this long without one.
constexpr std::int64_t kHandOverNs = 900'000'000;
constexpr std::int64_t kTakeOverNs = 1'500'000'000;
// With one: the lines are compared with the changes announced once a second.
constexpr std::int64_t kCrossCheckEveryNs = 1'000'000'000;
// A working waiter reports a change within this; a level still unreported then was never seen.
constexpr std::int64_t kCrossRecheckNs = 20'000'000;

constexpr const char *kSilentWaiter = "a line showed a level that no change announced";

} // namespace

TEdgePath::TEdgePath(TPollThread &thread, TConsumers consumers)
    : FThread(thread), FConsumers(std::move(consumers)) {}

std::string TEdgePath::Start(TLineEdgeSource *source) {
    const std::lock_guard<std::mutex> hold(FLock);
    if (!source) return kPollingMode;
    const bool grid = static_cast<bool>(FConsumers.GridStep);
    const std::string why = source->StartEdgeWaiting(
        grid ? TModemLineWaiter::TNotify(
                   [this](bool failed, std::int64_t ns) { OnGridSourceChange(failed, ns); })
             : TModemLineWaiter::TNotify(
                   [this](bool failed, std::int64_t ns) { OnSourceChange(failed, ns); }));
    if (!why.empty()) return std::string(kPollingMode) + " (" + why + ")";
    FSource = source;
    if (grid) FSource->ServeGridPoint(&FPoint);
    return kEdgeMode;
}

void TEdgePath::Stop() {
    const std::lock_guard<std::mutex> hold(FLock);
    if (!FSource) return;
    FSource->ServeGridPoint(nullptr);
    FSource->StopEdgeWaiting();
    FSource = nullptr;
}

void TEdgePath::Step(std::int64_t stepNs) {
    const std::lock_guard<std::mutex> hold(FLock);
    if (!FSource) {
        FConsumers.Poll(stepNs);
        return;
    }
    if (!FSource->EdgeFailure().empty()) {
        // A vanished device fails the polled read as well, which reports it as before.
        FallBackToPolling({});
        FConsumers.Poll(stepNs);
        return;
    }
    if (FConsumers.GridStep)
        StepGrid();
    else
        StepQuiet(stepNs);
}

void TEdgePath::FallBackToPolling(const std::string &why) {
    FSource->ServeGridPoint(nullptr);
    FSource->StopEdgeWaiting();
    FSource = nullptr;
    FStepper.reset();
    FGridOriginNs.store(-1, std::memory_order_release);
    if (!why.empty() && FConsumers.Log)
        FConsumers.Log("dcf77-poll: " + why + ": " + kPollingMode + " from now on");
}

// The changes stamped so far to the lock, and, when asked, the lines compared with what was
// announced.
TEdgePath::THandOver TEdgePath::HandOver(const TModemLineWaiter::TTaken &taken, bool checkNow) {
    for (const TLineEdge &edge : taken.Edges)
        FConsumers.Edge(edge.Ns, edge.Mask);
    FConsumers.QuietThrough(taken.CompleteThroughNs);
    if (!checkNow) return THandOver::Agrees;
    switch (FSource->EdgeCrossCheck()) {
    case TModemLineWaiter::TCheck::Agrees: return THandOver::Agrees;
    case TModemLineWaiter::TCheck::Suspect: return THandOver::Recheck;
    case TModemLineWaiter::TCheck::Silent: return THandOver::FallBack;
    }
    return THandOver::Agrees;
}

// Without a decoder, on the source's thread after each reading. A poll thread that holds the
// lock is at the work itself, or stops the waiting and waits for this thread to end: the change
// is handed over with the next one then.
void TEdgePath::OnSourceChange(bool failed, std::int64_t changeNs) {
    if (failed) {
        FThread.Wake(); // the poll thread falls back to polling
        return;
    }
    std::unique_lock<std::mutex> hold(FLock, std::try_to_lock);
    if (!hold.owns_lock() || !FSource || changeNs < 0 || changeNs - FLastHandOverNs < kHandOverNs)
        return;
    const TModemLineWaiter::TTaken taken = FSource->TakeEdges();
    FLastHandOverNs = taken.CompleteThroughNs;
    switch (HandOver(taken, true)) {
    case THandOver::Agrees:
        FPollThreadDueNs = FLastHandOverNs + kTakeOverNs;
        FThread.PostponeTo(FPollThreadDueNs);
        break;
    case THandOver::Recheck:
        FPollThreadDueNs = FLastHandOverNs + kCrossRecheckNs;
        FThread.WakeAt(FPollThreadDueNs);
        break;
    case THandOver::FallBack:
        FPollThreadDueNs = FLastHandOverNs; // the poll thread falls back to polling
        FThread.Wake();
        break;
    }
}

// Without a decoder, the poll thread's own hand-over once the source's thread has made none for a
// while; it sleeps until then otherwise.
void TEdgePath::StepQuiet(std::int64_t stepNs) {
    if (stepNs >= FPollThreadDueNs) {
        const TModemLineWaiter::TTaken taken = FSource->TakeEdges();
        FLastHandOverNs = taken.CompleteThroughNs;
        const THandOver outcome = HandOver(taken, true);
        if (outcome == THandOver::FallBack) {
            FallBackToPolling(kSilentWaiter);
            FConsumers.Poll(stepNs);
            return;
        }
        FPollThreadDueNs =
            FLastHandOverNs + (outcome == THandOver::Recheck ? kCrossRecheckNs : kTakeOverNs);
    }
    FThread.StepNextAt(FPollThreadDueNs);
}

// With a decoder: a change is stepped at the grid point after it, so the thread need not wake
// before then: its sleep is shortened to that point instead of ended, and one wake-up serves
// both. Before the grid is known, and for a failure, it wakes at once.
void TEdgePath::OnGridSourceChange(bool failed, std::int64_t changeNs) {
    const std::int64_t origin = FGridOriginNs.load(std::memory_order_acquire);
    if (failed || origin < 0)
        FThread.Wake();
    else if (changeNs >= 0)
        FThread.WakeAt(GridPointFrom(origin, changeNs));
}

// The first grid point at or after ns on the grid through originNs: the one whose reading a
// change at ns is in.
std::int64_t TEdgePath::GridPointFrom(std::int64_t originNs, std::int64_t ns) {
    return originNs + std::max<std::int64_t>(0, (ns - originNs + kGridNs - 1) / kGridNs) * kGridNs;
}

// Runs the grid points up to the instant through which the source's changes are complete, hands
// the changes to the lock, and sleeps until the next grid point that matters.
void TEdgePath::StepGrid() {
    const TModemLineWaiter::TTaken taken = FSource->TakeEdges();
    const std::int64_t now = taken.CompleteThroughNs;
    if (!FStepper) {
        if (taken.Edges.empty()) { // the source's first reading is still to come
            FThread.StepNextAt(now + kGridNs / 5);
            return;
        }
        FStepper.emplace(now, kGridNs, taken.Edges.front().Mask);
        FGridOriginNs.store(now, std::memory_order_release);
        FLastCrossCheckNs = now;
    }
    for (const TLineEdge &edge : taken.Edges)
        FStepper->AddEdge(edge);
    const bool checkNow = now - FLastCrossCheckNs >= kCrossCheckEveryNs;
    if (checkNow) FLastCrossCheckNs = now;
    const THandOver outcome = HandOver(taken, checkNow);
    if (outcome == THandOver::FallBack) {
        FallBackToPolling(kSilentWaiter);
        FConsumers.Poll(now);
        return;
    }
    if (outcome == THandOver::Recheck)
        FLastCrossCheckNs = now - kCrossCheckEveryNs + kCrossRecheckNs;
    FInGrid = true;
    std::int64_t next = FStepper->RunThrough(
        now,
        [&](std::int64_t gridNs, std::uint8_t mask) {
            FPoint.Mask = mask;
            FPoint.Tick = TGridPoint::TickOf(gridNs);
            FConsumers.GridStep();
        },
        FConsumers.LookAhead);
    FInGrid = false;
    // A change known ahead is stepped at the grid point after it, as a change seen is.
    if (const std::int64_t edgeNs = FSource->NextEdgeNs(); edgeNs >= 0)
        next = std::min(next, GridPointFrom(FStepper->NextGridNs(), edgeNs));
    FThread.StepNextAt(outcome == THandOver::Recheck ? std::min(next, now + kCrossRecheckNs)
                                                     : next);
}
