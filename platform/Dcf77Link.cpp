#include "Dcf77Link.h"

#include "SimulatedReceiver.h"
#include "ThreadPollTimer.h"

#include <algorithm>
#include <utility>

namespace {

// Room for the events of some minutes without a reallocation on the decoder's thread.
constexpr std::size_t kQueueCapacity = 256;
static_assert(std::int64_t{kPollIntervalMs} * 1'000'000 == TEdgePath::kGridNs);
// The decoder acts at the latest every 850 ms (its time-out); two seconds is ample.
constexpr int kLookAheadSteps = 400;

} // namespace

TDcf77Link::TDcf77Link(const TShortStr<255> &APort, bool AEnabled, TDcf77Platform APlatform,
                       std::function<void()> AWake, TUnixMsClock AUnixMsNow, TStationId AStation)
    : FWake(std::move(AWake)),
      FReception(
          std::move(AUnixMsNow), [this] { return FThread ? FThread->Now() : 0; }, AStation) {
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
        return FPath && FPath->InGrid() ? FPath->Point().Tick : now();
    };
    // The events are bound after the decoder is made, as an owner binds them: its open event
    // has come and gone by then.
    auto make = [&] {
        FObj = std::make_unique<TDcf77Obj>(APort, AEnabled, APlatform);
        FPortOpen = FObj->PortOpen();
        FOpenError = FObj->LastError();
        PlayOnSimulatedReceiver(AStation);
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
        FWorker->Call([this] {
            FPath.reset(); // leaves the port's lines alone before the decoder closes it
            FObj.reset();
        });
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
    // Where the lock takes the decoder's steps (polling), the decoder's step and then the
    // lock's are one step here; while the path waits for changes, the decoder steps its grid
    // alone and the lock takes the changes.
    FDecoderStep = std::move(timer.OnTimer);
    timer.OnTimer = [this] {
        if (FPath)
            FPath->Step(FThread->Now());
        else
            PollStep();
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

// The decoder's step and the lock's on the lines it read.
void TDcf77Link::PollStep() {
    FDecoderStep();
    const std::lock_guard<std::mutex> lock(FReceptionLock);
    FReception.Step(FObj->Decoder().StepTick(), FStepLines);
}

void TDcf77Link::StartWaitingForEdges() {
    if (!FThread) return;
    auto *source = dynamic_cast<TLineEdgeSource *>(&FObj->Serial());
    TEdgePath::TConsumers consumers;
    consumers.Edge = [this](std::int64_t ns, std::uint8_t mask) {
        const std::lock_guard<std::mutex> lock(FReceptionLock);
        FReception.Edge(ns, mask);
    };
    consumers.QuietThrough = [this](std::int64_t ns) {
        const std::lock_guard<std::mutex> lock(FReceptionLock);
        FReception.QuietThrough(ns);
    };
    consumers.GridStep = [this] { FDecoderStep(); };
    consumers.LookAhead = [this](std::int64_t fromNs, std::uint8_t mask) {
        return NextEventGridNs(FObj->Decoder(), FPath->Point(), fromNs, TEdgePath::kGridNs, mask,
                               kLookAheadSteps);
    };
    consumers.Poll = [this](std::int64_t) { PollStep(); };
    consumers.Log = [thread = FThread](const std::string &line) { thread->Log(line); };
    FPath = std::make_unique<TEdgePath>(*FThread, std::move(consumers));
    const std::string mode = FPath->Start(FPortOpen ? source : nullptr);
    if (!FPath->Waiting()) FPath.reset();
    FThread->AnnounceMode(mode);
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

void TDcf77Link::SetStation(TStationId station) {
    {
        const std::lock_guard<std::mutex> lock(FReceptionLock);
        FReception.SetStation(station);
    }
    if (FWorker)
        FWorker->Call([this, station] { PlayOnSimulatedReceiver(station); });
    else
        PlayOnSimulatedReceiver(station);
}

// Decoder's thread, where the simulated receiver's lines are read.
void TDcf77Link::PlayOnSimulatedReceiver(TStationId station) {
    if (auto *simulated = dynamic_cast<TSimulatedReceiver *>(&FObj->Serial()))
        simulated->PlayStation(station);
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
