#include "PollThread.h"

#include "SharedProcessor.h"

#include <algorithm>
#include <chrono>
#include <utility>

#ifdef _WIN32
#include <windows.h>
// Windows 10 1803 and later know the flag; MinGW-w64's headers before version 11 do not name it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
#else
#include <cerrno>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/epoll.h>
#include <sys/timerfd.h>
#endif

namespace {

// The poll thread that the calling thread is, if any.
thread_local const TPollThread *tCurrentPollThread = nullptr;

#ifdef _WIN32

std::int64_t PerformanceCounterNs() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<std::int64_t>(now.QuadPart / frequency * 1'000'000'000 +
                                     now.QuadPart % frequency * 1'000'000'000 / frequency);
}

// A high-resolution waitable timer takes relative due times only against the interrupt clock,
// so the absolute deadline is turned into what is left of it just before the wait.
void SleepUntilOnPerformanceCounter(std::int64_t deadlineNs) {
    thread_local HANDLE timer = CreateWaitableTimerExW(
        nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    for (;;) {
        const std::int64_t left = deadlineNs - PerformanceCounterNs();
        if (left <= 0) return;
        LARGE_INTEGER due;
        due.QuadPart = -std::max<std::int64_t>(1, left / 100); // units of 100 ns, relative
        if (!timer || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            Sleep(static_cast<DWORD>(std::max<std::int64_t>(1, left / 1'000'000)));
            continue;
        }
        WaitForSingleObject(timer, INFINITE);
    }
}

TSchedulingOutcome RequestRealTime(int priority) {
    TSchedulingOutcome outcome;
    outcome.Requested = priority;
    if (priority <= 0) return outcome;
    if (SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL)) {
        outcome.RealTime = true;
        outcome.Priority = THREAD_PRIORITY_TIME_CRITICAL;
    } else {
        outcome.Reason = "SetThreadPriority failed";
    }
    return outcome;
}

void NameThread(const std::string &) {}

#else

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SleepUntilMonotonic(std::int64_t deadlineNs) {
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(deadlineNs / 1'000'000'000);
    deadline.tv_nsec = static_cast<long>(deadlineNs % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

// SCHED_FIFO needs CAP_SYS_NICE or an RLIMIT_RTPRIO at least as high as the priority asked for;
// a lower limit above 0 is taken as the priority instead.
TSchedulingOutcome RequestRealTime(int priority) {
    TSchedulingOutcome outcome;
    outcome.Requested = priority;
    if (priority <= 0) return outcome;
    sched_param param{};
    param.sched_priority = std::min(priority, sched_get_priority_max(SCHED_FIFO));
    int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    rlimit limit{};
    if (error == EPERM && getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0 &&
        limit.rlim_cur < static_cast<rlim_t>(param.sched_priority)) {
        param.sched_priority = static_cast<int>(limit.rlim_cur);
        error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
    if (error == 0) {
        outcome.RealTime = true;
        outcome.Priority = param.sched_priority;
    } else if (error == EPERM) {
        outcome.Reason = "not allowed: needs an RLIMIT_RTPRIO above 0 or CAP_SYS_NICE";
    } else {
        outcome.Reason = std::strerror(error);
    }
    return outcome;
}

void NameThread(const std::string &name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

#endif

#ifdef __linux__

int OpenTimer(const TMonotonicClock &clock) {
    return clock.Kernel ? timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC) : -1;
}

// The epoll set that waits for the timer.
int OpenWaitSet(int timerFd) {
    if (timerFd < 0) return -1;
    const int set = epoll_create1(EPOLL_CLOEXEC);
    epoll_event expired{};
    expired.events = EPOLLIN;
    if (set >= 0 && epoll_ctl(set, EPOLL_CTL_ADD, timerFd, &expired) != 0) {
        ::close(set);
        return -1;
    }
    return set;
}

// Arming it again also clears an expiry not yet seen.
void ArmTimer(int fd, std::int64_t ns) {
    itimerspec due{};
    // Zero would disarm it: an instant already past is taken as the earliest one.
    const std::int64_t at = std::max<std::int64_t>(ns, 1);
    due.it_value.tv_sec = static_cast<time_t>(at / 1'000'000'000);
    due.it_value.tv_nsec = static_cast<long>(at % 1'000'000'000);
    timerfd_settime(fd, TFD_TIMER_ABSTIME, &due, nullptr);
}

#else

int OpenTimer(const TMonotonicClock &) {
    return -1;
}

int OpenWaitSet(int) {
    return -1;
}

#endif

} // namespace

TMonotonicClock TMonotonicClock::System() {
#ifdef _WIN32
    return {PerformanceCounterNs, SleepUntilOnPerformanceCounter, false};
#else
    return {MonotonicNs, SleepUntilMonotonic, true};
#endif
}

std::string SchedulingLogLine(const std::string &threadName, const TSchedulingOutcome &outcome) {
    if (outcome.RealTime) {
        std::string line =
            threadName + ": real-time scheduling, priority " + std::to_string(outcome.Priority);
        if (outcome.Processor >= 0)
            line += ", the program's threads on processor " + std::to_string(outcome.Processor);
        if (!outcome.ProcessorError.empty())
            line += ", the program's threads not kept on one processor (" + outcome.ProcessorError +
                    ")";
        return line;
    }
    if (outcome.Requested <= 0) return threadName + ": normal scheduling";
    return threadName + ": normal scheduling (real-time " + outcome.Reason + ")";
}

TPollThread::TPollThread(TLogSink log, TPollThreadOptions options)
    : FOptions(std::move(options)), FLog(std::move(log)), FPeriodNs(FOptions.PeriodNs),
      FTimerFd(OpenTimer(FOptions.Clock)), FEpollFd(OpenWaitSet(FTimerFd)),
      FThread([this] { Run(); }) {}

TPollThread::~TPollThread() {
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FQuit = true;
        FStepping = false;
        Notify();
    }
    FThread.join();
#ifndef _WIN32
    for (const int fd : {FTimerFd, FEpollFd})
        if (fd >= 0) ::close(fd);
#endif
}

void TPollThread::Notify() {
    FChanged.notify_all();
#ifdef __linux__
    if (FOnTimer) ArmTimer(FTimerFd, 0); // expires at once
#endif
}

void TPollThread::SetStep(TStep step) {
    const std::lock_guard<std::mutex> lock(FLock);
    FStep = std::move(step);
}

void TPollThread::SetPeriodNs(std::int64_t periodNs) {
    const std::lock_guard<std::mutex> lock(FLock);
    FPeriodNs = std::max<std::int64_t>(1, periodNs);
}

std::int64_t TPollThread::PeriodNs() const {
    const std::lock_guard<std::mutex> lock(FLock);
    return FPeriodNs;
}

void TPollThread::StartStepping() {
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FStepping = true;
    }
    FChanged.notify_all();
}

void TPollThread::StopStepping() {
    std::unique_lock<std::mutex> lock(FLock);
    FStepping = false;
    if (IsCurrentThread()) return;
    Notify(); // a long sleep ends at once
    ++FStopWaiters;
    FChanged.wait(lock, [this] { return !FInStep; });
    --FStopWaiters;
}

bool TPollThread::Stepping() const {
    const std::lock_guard<std::mutex> lock(FLock);
    return FStepping;
}

bool TPollThread::IsCurrentThread() const {
    return tCurrentPollThread == this;
}

void TPollThread::Call(const std::function<void()> &work) {
    if (IsCurrentThread()) {
        work();
        return;
    }
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return FCall == nullptr; }); // one call at a time
    FCall = &work;
    const std::uint64_t done = FCallsDone + 1;
    Notify();
    FChanged.wait(lock, [&] { return FCallsDone >= done; });
}

void TPollThread::RunCall(std::unique_lock<std::mutex> &lock) {
    const std::function<void()> *call = FCall;
    lock.unlock();
    (*call)();
    lock.lock();
    FCall = nullptr;
    ++FCallsDone;
    FChanged.notify_all();
}

void TPollThread::StepNextAt(std::int64_t ns) {
    const std::lock_guard<std::mutex> lock(FLock);
    FStepNextAt = ns;
}

void TPollThread::Wake() {
    const std::lock_guard<std::mutex> lock(FLock);
    FWoken = true;
    Notify();
}

void TPollThread::WakeAt(std::int64_t ns) {
    const std::lock_guard<std::mutex> lock(FLock);
#ifdef __linux__
    if (FOnTimer) {
        // A sleep that ends now anyway keeps its timer expired.
        if (ns < FTimerDue && !SleepEnds()) {
            FTimerDue = ns;
            FTimerBroughtForward = true;
            ArmTimer(FTimerFd, ns);
        }
        return;
    }
#endif
    FWakeAt = FWakeAt < 0 ? ns : std::min(FWakeAt, ns);
    // A step running now takes it into its next instant; a sleep on the condition variable
    // wakes to shorten itself.
    if (!FInStep) FChanged.notify_all();
}

void TPollThread::PostponeTo(std::int64_t ns) {
    const std::lock_guard<std::mutex> lock(FLock);
#ifdef __linux__
    if (FOnTimer) {
        // An instant asked for by WakeAt() stands, and a sleep that ends now anyway ends.
        if (ns > FTimerDue && !FTimerBroughtForward && !SleepEnds()) {
            FTimerDue = ns;
            ArmTimer(FTimerFd, ns);
        }
        return;
    }
#endif
    FPostponeTo = std::max(FPostponeTo, ns);
}

void TPollThread::AnnounceMode(const std::string &mode) {
    std::string line;
    {
        const std::lock_guard<std::mutex> lock(FLock);
        line = std::exchange(FSchedulingLine, {});
    }
    if (!line.empty() && FLog) FLog(line + "; " + mode);
}

// A sleep past the period ends early for a wake-up, a call, a stop or the end, and is shortened
// by WakeAt(); a steady-clock wait stands in for the thread's clock, whose deadline it is turned
// into.
void TPollThread::SleepUntilStepDue(std::unique_lock<std::mutex> &lock, std::int64_t &deadline) {
    if (FEpollFd >= 0) {
        SleepOnTimer(lock, deadline);
        return;
    }
    bool broughtForward = false;
    for (;;) {
        if (FWakeAt >= 0) {
            deadline = std::min(deadline, std::exchange(FWakeAt, -1));
            broughtForward = true;
        }
        const auto left = std::chrono::nanoseconds(deadline - FOptions.Clock.Now());
        if (FChanged.wait_until(lock, std::chrono::steady_clock::now() + left,
                                [this] { return SleepEnds() || FWakeAt >= 0; })) {
            if (SleepEnds()) break;
            continue;
        }
        // The deadline came; an instant postponed to meanwhile is slept on to.
        if (broughtForward || FPostponeTo <= deadline) break;
        deadline = std::exchange(FPostponeTo, -1);
    }
    FPostponeTo = -1;
    FWoken = false;
}

// The timer is armed at the deadline; WakeAt() moves it from other threads without waking this
// one, and anything else that ends the sleep makes it expire at once.
void TPollThread::SleepOnTimer(std::unique_lock<std::mutex> &lock, std::int64_t &deadline) {
#ifdef __linux__
    FTimerBroughtForward = FWakeAt >= 0;
    FTimerDue = FWakeAt >= 0 ? std::min(deadline, std::exchange(FWakeAt, -1))
                             : std::max(deadline, FPostponeTo);
    FPostponeTo = -1;
    FOnTimer = true;
    ArmTimer(FTimerFd, FTimerDue);
    while (!SleepEnds() && FOptions.Clock.Now() < FTimerDue) {
        lock.unlock();
        epoll_event expired{};
        epoll_wait(FEpollFd, &expired, 1, -1); // EINTR: the loop looks again
        lock.lock();
        ArmTimer(FTimerFd, FTimerDue); // no longer expired, unless its instant has come
    }
    deadline = FTimerDue;
    FOnTimer = false;
    FWoken = false;
#else
    (void)lock;
    (void)deadline;
#endif
}

// The first grid point after `deadline` that has not passed by `now`: a step that overran one or
// more periods costs those steps, and the next one comes on time again.
std::int64_t TPollThread::NextDeadline(std::int64_t deadline, std::int64_t now) const {
    const std::int64_t next = deadline + FPeriodNs;
    if (next >= now) return next;
    return deadline + (now - deadline + FPeriodNs - 1) / FPeriodNs * FPeriodNs;
}

void TPollThread::Run() {
    tCurrentPollThread = this;
    NameThread(FOptions.Name);
    TSchedulingOutcome scheduling = RequestRealTime(FOptions.RealTimePriority);
    if (scheduling.RealTime && FOptions.ShareProcessor) {
        const TProcessorChoice choice = KeepThreadsOnOneProcessor();
        scheduling.Processor = choice.Processor;
        scheduling.ProcessorError = choice.Error;
    }
    if (FOptions.LogWithMode) {
        const std::lock_guard<std::mutex> lock(FLock);
        FSchedulingLine = SchedulingLogLine(FOptions.Name, scheduling);
    } else if (FLog) {
        FLog(SchedulingLogLine(FOptions.Name, scheduling));
    }

    const TMonotonicClock &clock = FOptions.Clock;
    std::unique_lock<std::mutex> lock(FLock);
    std::int64_t deadline = 0;
    bool onGrid = false;
    bool sleepLong = false; // the step asked for its next instant
    for (;;) {
        if (FCall) {
            RunCall(lock);
            continue;
        }
        if (FQuit) return;
        if (!FStepping) {
            onGrid = false;
            sleepLong = false;
            FChanged.wait(lock);
            continue;
        }
        if (!onGrid) {
            deadline = clock.Now() + FPeriodNs;
            onGrid = true;
        }
        if (sleepLong) {
            SleepUntilStepDue(lock, deadline);
        } else {
            lock.unlock();
            clock.SleepUntil(deadline);
            lock.lock();
        }
        // A call that came meanwhile runs first; the step of this deadline follows at once.
        if (FCall || FQuit || !FStepping) continue;
        FInStep = true;
        FStepNextAt = -1;
        FWakeAt = -1; // the step takes what was asked for until now
        FPostponeTo = -1;
        lock.unlock();
        if (FStep) FStep(clock.Now());
        const std::int64_t ended = clock.Now();
        lock.lock();
        FInStep = false;
        // A step that stops asking for its instant goes back to the grid from now on.
        const bool wasLong = std::exchange(sleepLong, FStepNextAt >= 0);
        deadline = sleepLong ? FStepNextAt
                   : wasLong ? ended + FPeriodNs
                             : NextDeadline(deadline, ended);
        if (FWakeAt >= 0) deadline = std::min(deadline, std::exchange(FWakeAt, -1));
        if (FStopWaiters > 0) FChanged.notify_all();
    }
}
