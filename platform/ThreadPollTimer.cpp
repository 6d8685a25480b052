#include "ThreadPollTimer.h"

TThreadPollTimer::TThreadPollTimer(TPollThread &thread) : FThread(thread) {
    FThread.SetStep([this](std::int64_t) { Fire(); });
}

TThreadPollTimer::~TThreadPollTimer() {
    FThread.StopStepping();
    FThread.SetStep({});
}

void TThreadPollTimer::SetInterval(int ms) {
    FIntervalMs = ms;
    FThread.SetPeriodNs(static_cast<std::int64_t>(ms) * 1'000'000);
}

// As with the Qt timer, a step that switches its timer off and on again keeps the cadence: the
// switch is only noted while the handler runs, and a timer still off at its end stops stepping.
void TThreadPollTimer::SetEnabled(bool enabled) {
    FEnabled = enabled;
    if (FInHandler) return;
    if (enabled)
        FThread.StartStepping();
    else
        FThread.StopStepping();
}

void TThreadPollTimer::Fire() {
    if (!FEnabled || !OnTimer) return;
    FInHandler = true;
    OnTimer();
    FInHandler = false;
    if (!FEnabled) FThread.StopStepping();
}
