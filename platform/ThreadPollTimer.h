#pragma once

// The decoder's polling timer on a poll thread (TPollThread): its steps come on absolute
// deadlines of the monotonic clock, whatever any other thread does. Made, used and freed on that
// thread only, as the decoder that owns it is.

#include "PollThread.h"
#include "PollTimer.h"

#include <memory>
#include <utility>

class TThreadPollTimer : public TPollTimer {
public:
    explicit TThreadPollTimer(TPollThread &thread);
    ~TThreadPollTimer() override;
    TThreadPollTimer(const TThreadPollTimer &) = delete;
    TThreadPollTimer &operator=(const TThreadPollTimer &) = delete;

    void SetInterval(int ms) override;
    int Interval() const override { return FIntervalMs; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return FEnabled; }
    void SetName(const std::string &name) override { FName = name; }
    std::string Name() const override { return FName; }

private:
    void Fire();

    TPollThread &FThread;
    int FIntervalMs = 0;
    bool FEnabled = false;
    bool FInHandler = false;
    std::string FName;
};

// A worker for a decoder (TPollWorker) on a poll thread of its own.
class TPollThreadWorker : public TPollWorker {
public:
    explicit TPollThreadWorker(TPollThread::TLogSink log = {}, TPollThreadOptions options = {})
        : FThread(std::move(log), std::move(options)) {}
    void Call(const std::function<void()> &work) override { FThread.Call(work); }
    std::unique_ptr<TPollTimer> NewTimer() override {
        return std::make_unique<TThreadPollTimer>(FThread);
    }
    TPollThread &Thread() { return FThread; }

private:
    TPollThread FThread;
};
