#pragma once

// The time lock's steps from line changes, where the port wakes on a change and stamps its
// instant: between changes the 5 ms steps that a poller would have made, each with the level in
// force, and at each change two steps a microsecond apart on either side of its own instant. The
// lock takes the level between two steps to move linearly from one to the other, so it then
// places the edge where it was seen, not halfway through a 5 ms step. The steps are made when
// the changes are handed over, in a batch: nothing wakes in between.

#include <cstdint>
#include <functional>

class TEdgeSteps {
public:
    using TStep = std::function<void(std::int64_t monotonicNs, std::uint8_t lineMask)>;

    static constexpr std::int64_t kGridNs = 5'000'000;
    static constexpr std::int64_t kAcrossEdgeNs = 1'000;

    explicit TEdgeSteps(TStep step) : FStep(std::move(step)) {}

    // The lines became this mask at this instant; the first call gives the lines at the start.
    void Edge(std::int64_t ns, std::uint8_t mask);
    // Nothing changed up to this instant.
    void Through(std::int64_t ns);

private:
    void StepAt(std::int64_t ns, std::uint8_t mask);

    TStep FStep;
    bool FStarted = false;
    std::int64_t FLastNs = 0;
    std::uint8_t FMask = 0;
};
