#include "Dcf77Link.h"

#include "ThreadPollTimer.h"

#include <algorithm>
#include <utility>

namespace {

// Room for the events of some minutes without a reallocation on the decoder's thread.
constexpr std::size_t kQueueCapacity = 256;
constexpr std::int64_t kGridNs = std::int64_t{kPollIntervalMs} * 1'000'000;
// The decoder acts at the latest every 850 ms (its time-out); two seconds is ample.
constexpr int kLookAheadSteps = 400;
constexpr std::int64_t kCrossCheckEveryNs = 1'000'000'000;
// A working waiter reports a change within this; a level still unreported then was never seen.
constexpr std::int64_t kCrossRecheckNs = 20'000'000;

} // namespace

TDcf77Link::TDcf77Link(const TShortStr<255> &APort, bool AEnabled, TDcf77Platform APlatform,
                       std::function<void()> AWake, TUnixMsClock AUnixMsNow)
    : FWake(std::move(AWake)), FReception(std::move(AUnixMsNow)) {
    FQueue.reserve(kQueueCapacity);
    FDelivering.reserve(kQueueCapacity);
    if (APlatform.NewWorker) {
        FWorker = APlatform.NewWorker();
        APlatform.NewTimer = [worker = FWorker.get()] { return worker->NewTimer(); };
        if (auto *threadWorker = dynamic_cast<TPollThreadWorker *>(FWorker.get()))
            FThread = &threadWorker->Thread();
    }
    // A step of a batch happens at its grid point's instant, and so does its tick count.
    APlatform.Clock.TickCount = [this, now = std::move(APlatform.Clock.TickCount)] {
        return FInGrid ? FPoint.Tick : now();
    };
    // The events are bound after the decoder is made, as an owner binds them: its open event
    // has come and gone by then.
    auto make = [&] {
        FObj = std::make_unique<TDcf77Obj>(APort, AEnabled, APlatform);
        FPortOpen = FObj->PortOpen();
        FOpenError = FObj->LastError();
        Attach();
        StartWaitingForEdges();
    };
    if (FWorker)
        FWorker->Call(make);
    else
        make();
}

TDcf77Link::~TDcf77Link() {
    if (FWorker) {
        FWorker->Call([this] { FObj.reset(); });
        FWorker.reset();
        for (const TEvent &event : TakeQueued())
            if (std::holds_alternative<TStatusText>(event)) Dispatch(event);
    } else {
        FObj.reset();
    }
}

void TDcf77Link::Attach() {
    // The owner is woken once the step is over: a wake-up crosses into the owner's event loop,
    // whose locks must not come between a step's line reads and its tick. The time lock takes
    // the same step after the decoder, from the lines the decoder read and the tick it took.
    TPollTimer &timer = FObj->Timer();
    // Every step of a batch too: the decoder's step and then the lock's are one step here.
    timer.OnTimer = [this,
                     step = std::function<void()>([this, decoderStep = std::move(timer.OnTimer)] {
                         decoderStep();
                         const std::lock_guard<std::mutex> lock(FReceptionLock);
                         FReception.Step(FObj->Decoder().StepTick(), FStepLines);
                     })] {
        if (FEdges)
            StepBatch(step);
        else
            step();
        if (std::exchange(FWakeDue, false) && FWake) FWake();
    };
    FObj->OnPortStatus = [this](const std::string &text) { Post(TStatusText{text}); };
    FObj->OnModemLines = [this](std::uint8_t lines) {
        FStepLines = lines;
        ReportLines(lines);
    };
    FObj->OnData = [this](const TDcf77Rec &data) {
        const TDcf77Decoder &decoder = FObj->Decoder();
        {
            const std::lock_guard<std::mutex> lock(FReceptionLock);
            FReception.FrameEvent(data, decoder.Time());
        }
        Post(TDcf77FrameEvent{data, decoder.Time(), decoder.LastPulseStart(), decoder.StepTick(),
                              FObj->LastError()});
    };
}

void TDcf77Link::StartWaitingForEdges() {
    if (!FThread) return;
    std::string mode = kPollingMode;
    auto *source = dynamic_cast<TLineEdgeSource *>(&FObj->Serial());
    if (source && FPortOpen) {
        // A change is stepped at the grid point after it, so the thread need not wake before
        // then: its sleep is shortened to that point instead of ended, and one wake-up serves
        // both. Before the grid is known, and for a failure, it wakes at once.
        const std::string why =
            source->StartEdgeWaiting([this, thread = FThread](bool failed, std::int64_t changeNs) {
                const std::int64_t origin = FGridOriginNs.load(std::memory_order_acquire);
                if (failed || origin < 0) {
                    thread->Wake();
                } else if (changeNs >= 0) {
                    thread->WakeAt(GridPointFrom(origin, changeNs));
                }
            });
        if (why.empty()) {
            FEdges = source;
            FEdges->ServeGridPoint(&FPoint);
            mode = kEdgeMode;
        } else {
            mode += " (" + why + ")";
        }
    }
    FThread->AnnounceMode(mode);
}

// The first grid point at or after ns on the grid through originNs: the one whose reading a
// change at ns is in.
std::int64_t TDcf77Link::GridPointFrom(std::int64_t originNs, std::int64_t ns) {
    return originNs + std::max<std::int64_t>(0, (ns - originNs + kGridNs - 1) / kGridNs) * kGridNs;
}

// Runs the grid points up to the instant through which the waiter's changes are complete, and
// sleeps until the next one that matters.
void TDcf77Link::StepBatch(const std::function<void()> &step) {
    if (!FEdges->EdgeFailure().empty()) {
        // A vanished device fails the polled read as well, which reports it as before.
        FallBackToPolling({});
        step();
        return;
    }
    TModemLineWaiter::TTaken taken = FEdges->TakeEdges();
    const std::int64_t now = taken.CompleteThroughNs;
    if (!FStepper) {
        if (taken.Edges.empty()) { // the waiter's first reading is still to come
            FThread->StepNextAt(now + kGridNs / 5);
            return;
        }
        FStepper.emplace(now, kGridNs, taken.Edges.front().Mask);
        FGridOriginNs.store(now, std::memory_order_release);
        FLastCrossCheckNs = now;
    }
    for (const TLineEdge &edge : taken.Edges)
        FStepper->AddEdge(edge);
    bool recheck = false;
    if (now - FLastCrossCheckNs >= kCrossCheckEveryNs) {
        FLastCrossCheckNs = now;
        switch (FEdges->EdgeCrossCheck()) {
        case TModemLineWaiter::TCheck::Agrees: break;
        case TModemLineWaiter::TCheck::Suspect:
            FLastCrossCheckNs = now - kCrossCheckEveryNs + kCrossRecheckNs;
            recheck = true;
            break;
        case TModemLineWaiter::TCheck::Silent:
            FallBackToPolling("a line showed a level that no change announced");
            step();
            return;
        }
    }
    FInGrid = true;
    std::int64_t next = FStepper->RunThrough(
        now,
        [&](std::int64_t gridNs, std::uint8_t mask) {
            FPoint.Mask = mask;
            FPoint.Tick = TGridPoint::TickOf(gridNs);
            step();
        },
        [&](std::int64_t fromNs, std::uint8_t mask) {
            return NextEventGridNs(FObj->Decoder(), FPoint, fromNs, kGridNs, mask, kLookAheadSteps);
        });
    FInGrid = false;
    // A change known ahead is stepped at the grid point after it, as a change seen is.
    if (const std::int64_t edgeNs = FEdges->NextEdgeNs(); edgeNs >= 0)
        next = std::min(next, GridPointFrom(FStepper->NextGridNs(), edgeNs));
    FThread->StepNextAt(recheck ? std::min(next, now + kCrossRecheckNs) : next);
}

void TDcf77Link::FallBackToPolling(const std::string &why) {
    FEdges->ServeGridPoint(nullptr);
    FEdges->StopEdgeWaiting();
    FEdges = nullptr;
    FStepper.reset();
    FGridOriginNs.store(-1, std::memory_order_release);
    if (!why.empty()) FThread->Log("dcf77-poll: " + why + ": " + kPollingMode + " from now on");
}

// The lines are read every step but change a few times a second: only a change wakes the owner.
void TDcf77Link::ReportLines(std::uint8_t lines) {
    const bool repeat = FRepeatLines.load(std::memory_order_relaxed) &&
                        FRepeatLines.exchange(false, std::memory_order_relaxed);
    if (lines == FLinesReported && !repeat) return;
    FLinesReported = lines;
    Post(TLineReport{lines});
}

void TDcf77Link::Post(TEvent event) {
    if (!FWorker) {
        Dispatch(event);
        return;
    }
    bool wasEmpty = false;
    {
        const std::lock_guard<std::mutex> lock(FQueueLock);
        wasEmpty = FQueue.empty();
        FQueue.push_back(std::move(event));
    }
    if (wasEmpty) FWakeDue = true;
}

// Read under the lock rather than on the decoder's thread: the reception window asks once a
// second, and a call there would wake that thread for it.
TReceptionFigures TDcf77Link::ReceptionFigures() {
    const std::lock_guard<std::mutex> lock(FReceptionLock);
    return FReception.Figures();
}

void TDcf77Link::StartReceptionAfresh() {
    const std::lock_guard<std::mutex> lock(FReceptionLock);
    FReception.StartStatisticsAfresh();
}

void TDcf77Link::Deliver() {
    {
        const std::lock_guard<std::mutex> lock(FQueueLock);
        FQueue.swap(FDelivering);
    }
    for (const TEvent &event : FDelivering)
        Dispatch(event);
    FDelivering.clear();
}

std::vector<TDcf77Link::TEvent> TDcf77Link::TakeQueued() {
    const std::lock_guard<std::mutex> lock(FQueueLock);
    return std::exchange(FQueue, {});
}

void TDcf77Link::Dispatch(const TEvent &event) {
    if (const auto *status = std::get_if<TStatusText>(&event)) {
        if (OnPortStatus) OnPortStatus(status->Text);
    } else if (const auto *lines = std::get_if<TLineReport>(&event)) {
        if (OnModemLines) OnModemLines(lines->Lines);
    } else if (OnData) {
        OnData(std::get<TDcf77FrameEvent>(event));
    }
}
