#pragma once

// TEdgePath: the one way from a source of line changes (the serial port's modem-line waiter, the
// simulated receiver) to what a program runs on them, for the window and dcf77d alike. The time
// lock gets every change at its own instant and the instant through which no other came (the
// hand-over); the exact decoder, where the program has one, gets its 5 ms grid in batches
// (TGridStepper), each grid point with the level of its own instant, so that its events are
// those of polling. The path owns when the poll thread wakes, the cross-check of the lines
// against the changes announced, and the turn to polling every 5 ms where the source cannot
// wait, fails, or takes the wait and never wakes.
//
// With a decoder, the poll thread wakes at the grid point after each change (or when the decoder
// would act), and hands the changes over there. Without one (dcf77d), the source's own thread
// hands them over at the first change a pulse start's distance after the last hand-over, and the
// poll thread sleeps meanwhile, so that the program wakes for the changes alone; the poll thread
// takes over after a quiet while (no signal, the minute mark, a waiter that never wakes) and
// looks again soon after a suspect cross-check.

#include "GridStepper.h"
#include "LineEdgeSource.h"
#include "PollThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class TEdgePath {
public:
    struct TConsumers {
        // The time lock: a change at its instant (the first gives the lines at the start), and
        // the instant up to which no other came.
        std::function<void(std::int64_t ns, std::uint8_t mask)> Edge;
        std::function<void(std::int64_t ns)> QuietThrough;
        // The exact decoder: one step at the grid point that Point() holds, and the first grid
        // point from fromNs on at which it would act with the lines held at mask (see
        // NextEventGridNs). Unset where the program has no exact decoder.
        std::function<void()> GridStep;
        TGridStepper::TLookAhead LookAhead;
        // One polling step at this instant, the consumer reading the lines itself: where the
        // source cannot wait, and from the moment it stops on.
        std::function<void(std::int64_t stepNs)> Poll;
        // A line for the log, once, when waiting turns to polling, and why.
        std::function<void(const std::string &line)> Log;
    };

    // Every consumer runs under ConsumersLock(), on the poll thread or on the source's.
    TEdgePath(TPollThread &thread, TConsumers consumers);
    ~TEdgePath() { Stop(); }
    TEdgePath(const TEdgePath &) = delete;
    TEdgePath &operator=(const TEdgePath &) = delete;

    // Poll thread: waits for the source's changes where it can, else polls; returns the mode as
    // the scheduling line names it ("waits for line changes", "polls every 5 ms (why)").
    std::string Start(TLineEdgeSource *source);
    // Poll thread: one step of the thread's, begun at this monotonic instant.
    void Step(std::int64_t stepNs);
    // Poll thread: the source is left alone from now on, e.g. before it is closed.
    void Stop();
    bool Waiting() const { return FSource != nullptr; }

    // What the exact decoder reads while a grid point is stepped: its lines and tick count.
    TGridPoint &Point() { return FPoint; }
    // Whether a grid point is being stepped (the tick count is then Point()'s).
    bool InGrid() const { return FInGrid; }
    // For an owner that reads what the consumers hold from another thread.
    std::mutex &ConsumersLock() { return FLock; }

    static constexpr std::int64_t kGridNs = 5'000'000;

private:
    enum class THandOver { Agrees, Recheck, FallBack };
    // Both under FLock.
    void FallBackToPolling(const std::string &why);
    THandOver HandOver(const TModemLineWaiter::TTaken &taken, bool checkNow);
    // Without a decoder.
    void OnSourceChange(bool failed, std::int64_t changeNs);
    void StepQuiet(std::int64_t stepNs);
    // With one.
    void OnGridSourceChange(bool failed, std::int64_t changeNs);
    void StepGrid();
    static std::int64_t GridPointFrom(std::int64_t originNs, std::int64_t ns);

    TPollThread &FThread;
    const TConsumers FConsumers;
    std::mutex FLock;
    TLineEdgeSource *FSource = nullptr; // none: the steps poll

    // Without a decoder, under FLock.
    std::int64_t FLastHandOverNs = 0;
    std::int64_t FPollThreadDueNs = 0; // when the poll thread has hand-over work of its own

    // With one, on the poll thread.
    std::optional<TGridStepper> FStepper; // from the source's first reading on
    // A grid point of FStepper's, for the source's thread; -1 while there is none.
    std::atomic<std::int64_t> FGridOriginNs{-1};
    TGridPoint FPoint;
    bool FInGrid = false;
    std::int64_t FLastCrossCheckNs = 0;
};
