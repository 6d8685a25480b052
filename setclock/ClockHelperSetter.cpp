#include "ClockHelperSetter.h"

#include <ctime>
#include <memory>
#include <utility>

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;

std::int64_t MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

} // namespace

std::int64_t MonotonicNsAtTick(std::uint32_t tick, std::int64_t nowNs, std::uint32_t nowTick) {
    const std::uint32_t ageMs = nowTick - tick; // wraps correctly
    return (nowNs / kNsPerMs - static_cast<std::int64_t>(ageMs)) * kNsPerMs;
}

TClockHelperSetter::TClockHelperSetter(TClockHelperCall call,
                                       std::function<std::uint32_t()> tickCount)
    : FCall(std::move(call)), FTickCount(std::move(tickCount)) {}

TClockHelperSetter::~TClockHelperSetter() {
    {
        const std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    if (FWorker.joinable()) FWorker.join();
}

void TClockHelperSetter::Request(const TClockRequest &request, TClockDone done) {
    const std::int64_t nowNs = MonotonicNow();
    // The system's tick is this same clock in whole milliseconds.
    const std::uint32_t nowTick =
        FTickCount ? FTickCount() : static_cast<std::uint32_t>(nowNs / kNsPerMs);
    const std::int64_t atNs = request.AtMonotonicNs >= 0
                                  ? request.AtMonotonicNs
                                  : MonotonicNsAtTick(request.AtTick, nowNs, nowTick);
    TJob job{request.UnixMs * kNsPerMs, atNs, std::move(done)};
    const std::lock_guard lock(FMutex);
    FJobs.push_back(std::move(job));
    if (!FWorker.joinable()) FWorker = std::thread([this] { Work(); });
    FWake.notify_one();
}

void TClockHelperSetter::Work() {
    for (;;) {
        std::unique_lock lock(FMutex);
        FWake.wait(lock, [this] { return FStopping || !FJobs.empty(); });
        if (FStopping) return;
        TJob job = std::move(FJobs.front());
        FJobs.pop_front();
        lock.unlock();
        const TClockSetResult result = RunClockHelper(FCall, job.UnixNs, job.MonotonicNs);
        if (job.Done) job.Done(result);
    }
}

TClockSetter ClockHelperSetter(TClockHelperCall call) {
    auto setter = std::make_shared<TClockHelperSetter>(std::move(call));
    return [setter](const TClockRequest &request, TClockDone done) {
        setter->Request(request, std::move(done));
    };
}
