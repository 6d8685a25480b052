#include "EdgeSteps.h"

#include <algorithm>

void TEdgeSteps::StepAt(std::int64_t ns, std::uint8_t mask) {
    FLastNs = ns;
    FStep(ns, mask);
}

void TEdgeSteps::Edge(std::int64_t ns, std::uint8_t mask) {
    if (!FStarted) {
        FStarted = true;
        FMask = mask;
        StepAt(ns, mask);
        return;
    }
    Through(ns - kAcrossEdgeNs);
    // Changes closer together than the step across one (a bounce) keep their order.
    const std::int64_t at = std::max(ns, FLastNs + 1);
    StepAt(at, FMask);
    StepAt(at + kAcrossEdgeNs, mask);
    FMask = mask;
}

void TEdgeSteps::Through(std::int64_t ns) {
    if (!FStarted) return;
    while (FLastNs + kGridNs <= ns)
        StepAt(FLastNs + kGridNs, FMask);
}
