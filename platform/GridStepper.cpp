/*
 * Replays line changes onto a fixed time grid and works out the next wake-up. RunThrough steps
 * each due point with the mask its history gives, trims that history, then picks the next instant.
 * Changes must be added before the run that covers them, since no grid point runs twice.
 */
#include "GridStepper.h"

#include <algorithm>

std::uint8_t TLineHistory::MaskAt(std::int64_t ns) const {
    const auto after =
        std::upper_bound(FEdges.begin(), FEdges.end(), ns,
                         [](std::int64_t at, const TLineEdge &e) { return at < e.Ns; });
    return after == FEdges.begin() ? FBase : std::prev(after)->Mask;
}

void TLineHistory::DropThrough(std::int64_t ns) {
    // Must precede the erase: the lookup needs the changes about to go.
    FBase = MaskAt(ns);
    const auto after =
        std::upper_bound(FEdges.begin(), FEdges.end(), ns,
                         [](std::int64_t at, const TLineEdge &e) { return at < e.Ns; });
    FEdges.erase(FEdges.begin(), after);
}

std::int64_t NextEventGridNs(const TDcf77Decoder &decoder, TGridPoint &point, std::int64_t fromNs,
                             std::int64_t periodNs, std::uint8_t mask, int maxSteps) {
    const TGridPoint saved = point;
    TDcf77Decoder ahead(decoder); // reads the same grid point, raises nothing of its own
    bool raised = false;
    ahead.OnTimerEnable = nullptr;
    ahead.OnModemLines = nullptr;
    ahead.OnData = [&raised](const TDcf77Rec &) { raised = true; };
    std::int64_t gridNs = fromNs;
    // A raising step breaks before gridNs advances, so its own instant is returned; with no event,
    // 400 steps of 5 ms give fromNs plus 2 s.
    for (int i = 0; i < maxSteps; ++i, gridNs += periodNs) {
        point.Mask = mask;
        point.Tick = TGridPoint::TickOf(gridNs);
        ahead.TimerTick();
        if (raised) break;
    }
    point = saved;
    return gridNs;
}

TGridStepper::TGridStepper(std::int64_t firstGridNs, std::int64_t periodNs, std::uint8_t mask)
    : FNextGridNs(firstGridNs), FPeriodNs(periodNs), FHistory(mask) {}

std::int64_t TGridStepper::RunThrough(std::int64_t nowNs, const TStep &step,
                                      const TLookAhead &lookAhead) {
    while (FNextGridNs <= nowNs) {
        step(FNextGridNs, FHistory.MaskAt(FNextGridNs));
        FNextGridNs += FPeriodNs;
    }
    const std::int64_t lastRunNs = FNextGridNs - FPeriodNs;
    // A change since the latest grid point is stepped at the next one: the line report and the
    // start of a pulse's timing come no later than a poller's.
    const bool changed = FHistory.ChangedAfter(lastRunNs);
    FHistory.DropThrough(lastRunNs);
    // With points at 5 and 10 ms, a change at 7 and nowNs at 8, point 5 runs with the old mask and
    // 10 is returned without a look-ahead.
    if (changed) return FNextGridNs;
    return lookAhead(FNextGridNs, FHistory.Latest());
}
