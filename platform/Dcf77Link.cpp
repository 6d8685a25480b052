#include "Dcf77Link.h"

#include <utility>

namespace {

// Room for the events of some minutes without a reallocation on the decoder's thread.
constexpr std::size_t kQueueCapacity = 256;

} // namespace

TDcf77Link::TDcf77Link(const TShortStr<255> &APort, bool AEnabled, TDcf77Platform APlatform,
                       std::function<void()> AWake)
    : FWake(std::move(AWake)) {
    FQueue.reserve(kQueueCapacity);
    FDelivering.reserve(kQueueCapacity);
    if (APlatform.NewWorker) {
        FWorker = APlatform.NewWorker();
        APlatform.NewTimer = [worker = FWorker.get()] { return worker->NewTimer(); };
    }
    // The events are bound after the decoder is made, as an owner binds them: its open event
    // has come and gone by then.
    auto make = [&] {
        FObj = std::make_unique<TDcf77Obj>(APort, AEnabled, APlatform);
        FPortOpen = FObj->PortOpen();
        FOpenError = FObj->LastError();
        Attach();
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
    // whose locks must not come between a step's line reads and its tick.
    TPollTimer &timer = FObj->Timer();
    timer.OnTimer = [this, step = std::move(timer.OnTimer)] {
        step();
        if (std::exchange(FWakeDue, false) && FWake) FWake();
    };
    FObj->OnPortStatus = [this](const std::string &text) { Post(TStatusText{text}); };
    FObj->OnModemLines = [this](std::uint8_t lines) { ReportLines(lines); };
    FObj->OnData = [this](const TDcf77Rec &data) {
        const TDcf77Decoder &decoder = FObj->Decoder();
        Post(TDcf77FrameEvent{data, decoder.Time(), decoder.LastPulseStart(), decoder.StepTick(),
                              FObj->LastError()});
    };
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
