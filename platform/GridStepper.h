#pragma once

// The decoder's 5 ms grid without a wake-up at every grid point. Between two wake-ups nothing
// runs; at a wake-up every grid point since the last one runs in a batch, each with the level that
// its own instant had, taken from the line changes that the edge waiter stamped. So the decoder
// sees exactly what a poller reading the lines at those instants would have seen, and a late
// wake-up delays the steps but changes no width. The next wake-up is the grid point after a
// change not yet stepped, or else the first grid point at which the decoder, with the lines held
// as they are, would raise an event (its look-ahead): nothing reaches the owner later than a
// poller would deliver it. Free of threads and clocks: the owner says what time it is.

#include "Dcf77Decoder.h"
#include "SerialComponent.h"

#include <cstdint>
#include <functional>
#include <vector>

// A change of the lines: the monotonic instant at which it was seen and the mask from then on.
struct TLineEdge {
    std::int64_t Ns = 0;
    std::uint8_t Mask = 0;
};

// The lines over time since the latest grid point run: the mask then, and the changes since.
class TLineHistory {
public:
    explicit TLineHistory(std::uint8_t mask = 0) : FBase(mask) {}
    // Changes come in the order of their instants.
    void Add(const TLineEdge &edge) { FEdges.push_back(edge); }
    // The mask in force at this instant: that of the latest change at or before it.
    std::uint8_t MaskAt(std::int64_t ns) const;
    std::uint8_t Latest() const { return FEdges.empty() ? FBase : FEdges.back().Mask; }
    bool ChangedAfter(std::int64_t ns) const { return !FEdges.empty() && FEdges.back().Ns > ns; }
    // Keeps only what is needed for instants after ns.
    void DropThrough(std::int64_t ns);

private:
    std::uint8_t FBase;
    std::vector<TLineEdge> FEdges;
};

// What the decoder reads while it steps one grid point: the lines and the tick count of that
// grid point's instant, not of the moment the batch runs.
class TGridPoint : public TModemLineReader {
public:
    std::uint8_t Mask = 0;
    std::uint32_t Tick = 0;

    bool CTS() override { return (Mask & LineCTS) != 0; }
    bool DSR() override { return (Mask & LineDSR) != 0; }
    bool Carrier() override { return (Mask & LineDCD) != 0; }
    bool Ring() override { return (Mask & LineRI) != 0; }
    // The tick count as a poller reading the monotonic clock at that instant gets it.
    static std::uint32_t TickOf(std::int64_t ns) {
        return static_cast<std::uint32_t>(ns / 1'000'000);
    }
};

// The first grid point, from fromNs on in steps of periodNs, at which the decoder would raise
// an event if the lines kept this mask; at most maxSteps ahead. A copy of the decoder is stepped,
// reading `point`, which must be what the decoder's own line reads and tick count read; the
// decoder itself is left as it is.
std::int64_t NextEventGridNs(const TDcf77Decoder &decoder, TGridPoint &point, std::int64_t fromNs,
                             std::int64_t periodNs, std::uint8_t mask, int maxSteps);

class TGridStepper {
public:
    // Runs the decoder once at this grid point's instant with this mask.
    using TStep = std::function<void(std::int64_t gridNs, std::uint8_t mask)>;
    // The first grid point from fromNs on at which the decoder would raise an event with the
    // lines held at this mask.
    using TLookAhead = std::function<std::int64_t(std::int64_t fromNs, std::uint8_t mask)>;

    // The first grid point and the mask read before it.
    TGridStepper(std::int64_t firstGridNs, std::int64_t periodNs, std::uint8_t mask);

    void AddEdge(const TLineEdge &edge) { FHistory.Add(edge); }
    // Runs every grid point up to nowNs not yet run, and returns the instant of the next
    // wake-up: the first grid point after nowNs where a line change must be stepped or the
    // decoder acts.
    std::int64_t RunThrough(std::int64_t nowNs, const TStep &step, const TLookAhead &lookAhead);

    std::int64_t NextGridNs() const { return FNextGridNs; }
    std::int64_t PeriodNs() const { return FPeriodNs; }
    std::uint8_t LatestMask() const { return FHistory.Latest(); }

private:
    std::int64_t FNextGridNs;
    std::int64_t FPeriodNs;
    TLineHistory FHistory;
};
