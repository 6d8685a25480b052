#pragma once

// TPollThread: a thread that runs one step on absolute deadlines of the monotonic clock, t0 + k ×
// period, so that steps do not drift and a late step does not shift the ones after it (deadlines
// already past are skipped, not made up in a burst). It asks for real-time scheduling where the
// system allows it and says once, through the owner's log sink, what it got. It needs no event
// loop: the step and the calls handed to it are plain functions, and whatever they make on the
// thread (a serial port, a decoder) can be made, used and freed there only.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The monotonic clock the thread runs on, in nanoseconds: CLOCK_MONOTONIC on Linux, the
// performance counter on Windows. Tests hand in one of their own.
struct TMonotonicClock {
    std::function<std::int64_t()> Now;
    // Returns once Now() has reached the deadline.
    std::function<void(std::int64_t deadlineNs)> SleepUntil;
    // Now() is the kernel's CLOCK_MONOTONIC, on which a timer can be armed (Linux).
    bool Kernel = false;

    static TMonotonicClock System();
};

struct TPollThreadOptions {
    std::int64_t PeriodNs = 5'000'000;
    // SCHED_FIFO at this priority where allowed (CAP_SYS_NICE, or RLIMIT_RTPRIO, whose limit is
    // then used if it is lower); 0 keeps the normal scheduling without asking.
    int RealTimePriority = 10;
    // With real-time scheduling got, every thread of the process is kept on the processor this
    // thread starts on (KeepThreadsOnOneProcessor), and the scheduling line names it.
    bool ShareProcessor = false;
    std::string Name = "dcf77-poll"; // at most 15 characters are kept on Linux
    TMonotonicClock Clock = TMonotonicClock::System();
    // The scheduling line waits for the owner to name the mode (AnnounceMode), so that one line
    // says both how the thread is scheduled and whether it polls or waits for line changes.
    bool LogWithMode = false;
};

class TPollThread {
public:
    // Given the monotonic time in ns at which the step began (read on waking, not the deadline).
    using TStep = std::function<void(std::int64_t stepNs)>;
    // One line, called once on the poll thread before anything else runs there.
    using TLogSink = std::function<void(const std::string &line)>;

    explicit TPollThread(TLogSink log = {}, TPollThreadOptions options = {});
    // Stops stepping, runs nothing more and joins the thread.
    ~TPollThread();
    TPollThread(const TPollThread &) = delete;
    TPollThread &operator=(const TPollThread &) = delete;

    // The step. Set it while the thread does not step, or from the poll thread outside a step.
    void SetStep(TStep step);
    // From the next deadline on; any thread.
    void SetPeriodNs(std::int64_t periodNs);
    std::int64_t PeriodNs() const;

    // The first step comes one period after this call. Any thread.
    void StartStepping();
    // No step begins after this returns. From another thread it also waits for a running step to
    // end; from the poll thread, inside a step, the step runs to its end and is the last.
    void StopStepping();
    bool Stepping() const;

    // Runs work on the poll thread between two steps and returns once it has run; on the poll
    // thread itself it runs at once.
    void Call(const std::function<void()> &work);
    bool IsCurrentThread() const;
    // The thread's monotonic clock, read now.
    std::int64_t Now() const { return FOptions.Clock.Now(); }

    // From a step: the next step runs at this monotonic instant rather than on the next grid
    // point, or earlier if Wake() comes first. A step that does not say so keeps the grid.
    void StepNextAt(std::int64_t ns);
    // Any thread: a sleep that StepNextAt set ends now and the step runs.
    void Wake();
    // Any thread: the next step runs no later than this monotonic instant. On Linux a sleeping
    // thread is not woken for it: its timer is moved, so that a change that must be stepped
    // at the next grid point costs the thread one wake-up, not two.
    void WakeAt(std::int64_t ns);
    // Any thread: the sleep that StepNextAt set, now or after the running step, ends no earlier
    // than this monotonic instant, unless Wake(), WakeAt(), a call or a stop ends it. For an owner
    // whose work another thread has done meanwhile: on Linux a sleeping thread is not woken for
    // it, its timer is moved; on another clock it wakes at the earlier instant and sleeps on.
    void PostponeTo(std::int64_t ns);
    // Poll thread: the scheduling line with the mode appended ("polls every 5 ms", ...), once;
    // with LogWithMode only.
    void AnnounceMode(const std::string &mode);
    // Poll thread: one line through the owner's log sink.
    void Log(const std::string &line) const {
        if (FLog) FLog(line);
    }

private:
    void Run();
    // Both leave in `deadline` the instant it was brought forward to, for a sleep that a call
    // interrupted and that goes on after it.
    void SleepUntilStepDue(std::unique_lock<std::mutex> &lock, std::int64_t &deadline);
    void SleepOnTimer(std::unique_lock<std::mutex> &lock, std::int64_t &deadline);
    bool SleepEnds() const { return FWoken || FCall || FQuit || !FStepping; }
    // Under the lock: whatever the thread waits for has changed.
    void Notify();
    void RunCall(std::unique_lock<std::mutex> &lock);
    std::int64_t NextDeadline(std::int64_t deadline, std::int64_t now) const;

    const TPollThreadOptions FOptions;
    TLogSink FLog;

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    TStep FStep;
    std::int64_t FPeriodNs;
    bool FStepping = false;
    bool FInStep = false;
    int FStopWaiters = 0; // threads in StopStepping() waiting for the step to end
    bool FQuit = false;
    std::int64_t FStepNextAt = -1; // set by the step; -1: the next grid point
    bool FWoken = false;
    std::int64_t FWakeAt = -1;     // asked for by WakeAt() while the thread was not on its timer
    std::int64_t FPostponeTo = -1; // asked for by PostponeTo() while it was not on its timer
    // Linux, on the kernel's clock: the long sleep waits (epoll) on a timer that WakeAt() moves,
    // and that anything else ending the sleep sets to expire at once.
    int FTimerFd = -1;
    int FEpollFd = -1;
    bool FOnTimer = false;                        // the thread sleeps on FTimerFd
    std::int64_t FTimerDue = 0;                   // while FOnTimer
    bool FTimerBroughtForward = false;            // by WakeAt(), in this sleep
    std::string FSchedulingLine;                  // until announced, with LogWithMode
    const std::function<void()> *FCall = nullptr; // waiting to run on the thread
    std::uint64_t FCallsDone = 0;

    std::thread FThread; // last: starts once everything above is set
};

// What the thread asked for and got, as it logs it.
struct TSchedulingOutcome {
    bool RealTime = false;
    int Priority = 0;           // the real-time priority got
    int Requested = 0;          // the priority asked for; 0 when nothing was asked
    std::string Reason;         // why real-time scheduling was refused
    int Processor = -1;         // the one processor of the program's threads, if kept to one
    std::string ProcessorError; // why they could not be kept to one, if that was asked
};
std::string SchedulingLogLine(const std::string &threadName, const TSchedulingOutcome &outcome);

// How the steps are driven, as the scheduling line names it.
constexpr const char *kPollingMode = "polls every 5 ms";
constexpr const char *kEdgeMode = "waits for line changes";
