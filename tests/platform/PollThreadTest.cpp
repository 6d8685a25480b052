// The poll thread on a clock of the test's own: steps on the grid t0 + k × period however long
// they take, missed deadlines skipped rather than made up, calls run on the thread between steps,
// a clean stop, and one log line saying what scheduling the thread got.

#include "PollThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kStart = 7 * kMs;

// A monotonic clock that stands still until the thread sleeps or a step says it took time.
struct TFakeClock {
    std::atomic<std::int64_t> Now{kStart};

    TMonotonicClock Clock() {
        return {[this] { return Now.load(); },
                [this](std::int64_t deadline) {
                    std::int64_t now = Now.load();
                    while (now < deadline && !Now.compare_exchange_weak(now, deadline)) {
                    }
                }};
    }
};

TPollThreadOptions OnFakeClock(TFakeClock &fake) {
    TPollThreadOptions options;
    options.Clock = fake.Clock();
    options.RealTimePriority = 0;
    return options;
}

// Runs steps that take the given times until they are used up, then stops, and returns when
// each step began.
std::vector<std::int64_t> StepTimes(TPollThread &thread, TFakeClock &fake,
                                    const std::vector<std::int64_t> &durations) {
    std::vector<std::int64_t> began;
    std::promise<void> done;
    thread.SetStep([&](std::int64_t now) {
        began.push_back(now);
        fake.Now += durations[began.size() - 1];
        if (began.size() == durations.size()) {
            thread.StopStepping();
            done.set_value();
        }
    });
    thread.StartStepping();
    done.get_future().wait();
    thread.StopStepping();
    return began;
}

TEST(PollThread, StepsFollowTheGridWhateverTheyTake) {
    TFakeClock fake;
    TPollThread thread({}, OnFakeClock(fake));
    const std::vector<std::int64_t> began = StepTimes(thread, fake, {1 * kMs, 4 * kMs, 0, 2 * kMs});
    EXPECT_EQ(began, (std::vector<std::int64_t>{kStart + 5 * kMs, kStart + 10 * kMs,
                                                kStart + 15 * kMs, kStart + 20 * kMs}));
}

// A step that overruns costs the deadlines it covered; the next comes on the grid again.
TEST(PollThread, ALateStepSkipsTheDeadlinesItMissedAndShiftsNothing) {
    TFakeClock fake;
    TPollThread thread({}, OnFakeClock(fake));
    const std::vector<std::int64_t> began = StepTimes(thread, fake, {12 * kMs, 6 * kMs, 0});
    EXPECT_EQ(began,
              (std::vector<std::int64_t>{kStart + 5 * kMs, kStart + 20 * kMs, kStart + 30 * kMs}));
}

TEST(PollThread, APeriodSetWhileSteppingCountsFromTheNextDeadline) {
    TFakeClock fake;
    TPollThread thread({}, OnFakeClock(fake));
    std::vector<std::int64_t> began;
    std::promise<void> done;
    thread.SetStep([&](std::int64_t now) {
        began.push_back(now);
        if (began.size() == 1) thread.SetPeriodNs(2 * kMs);
        if (began.size() == 3) {
            thread.StopStepping();
            done.set_value();
        }
    });
    thread.StartStepping();
    done.get_future().wait();
    EXPECT_EQ(began,
              (std::vector<std::int64_t>{kStart + 5 * kMs, kStart + 7 * kMs, kStart + 9 * kMs}));
    EXPECT_EQ(thread.PeriodNs(), 2 * kMs);
}

TEST(PollThread, CallsRunOnThePollThreadBetweenSteps) {
    TFakeClock fake;
    TPollThread thread({}, OnFakeClock(fake));
    std::atomic<bool> inStep{false};
    std::atomic<int> callsDuringSteps{0}, steps{0};
    std::thread::id stepThread;
    thread.SetStep([&](std::int64_t) {
        inStep = true;
        stepThread = std::this_thread::get_id();
        inStep = false;
        ++steps;
    });
    thread.StartStepping();
    // Calls that follow each other closely may all come before the first step.
    while (steps == 0)
        std::this_thread::yield();
    std::thread::id callThread;
    for (int i = 0; i < 50; ++i)
        thread.Call([&] {
            if (inStep) ++callsDuringSteps;
            callThread = std::this_thread::get_id();
            EXPECT_TRUE(thread.IsCurrentThread());
        });
    thread.StopStepping();
    EXPECT_EQ(callsDuringSteps, 0);
    EXPECT_EQ(callThread, stepThread);
    EXPECT_NE(callThread, std::this_thread::get_id());
    EXPECT_FALSE(thread.IsCurrentThread());
}

// Stopped from another thread, a running step ends first and none begins afterwards.
TEST(PollThread, StopWaitsForTheRunningStepAndNoStepFollows) {
    TFakeClock fake;
    TPollThread thread({}, OnFakeClock(fake));
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, release = false;
    std::atomic<int> steps{0};
    thread.SetStep([&](std::int64_t) {
        ++steps;
        std::unique_lock<std::mutex> hold(lock);
        entered = true;
        changed.notify_all();
        changed.wait(hold, [&] { return release; });
    });
    thread.StartStepping();
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return entered; });
    }
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        thread.StopStepping();
        stopped = true;
    });
    // The stopper cannot return while the step holds on; once released, it does.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(stopped);
    {
        const std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    changed.notify_all();
    stopper.join();
    const int stepsAtStop = steps;
    thread.Call([] {}); // a whole turn of the thread's loop
    EXPECT_EQ(steps, stepsAtStop);
    EXPECT_FALSE(thread.Stepping());
}

TEST(PollThread, StartsAgainAfterAStopOnANewGrid) {
    TFakeClock fake;
    TPollThread thread({}, OnFakeClock(fake));
    StepTimes(thread, fake, {0, 0});
    fake.Now += 1 * kMs;
    const std::int64_t restart = fake.Now;
    const std::vector<std::int64_t> began = StepTimes(thread, fake, {0, 0});
    EXPECT_EQ(began, (std::vector<std::int64_t>{restart + 5 * kMs, restart + 10 * kMs}));
}

// On the system's clock: one log line, on the poll thread, before anything else runs there, and
// it says what the thread really has.
TEST(PollThread, SaysOnceWhatSchedulingItGot) {
    std::vector<std::string> lines;
    std::thread::id logThread;
    std::mutex lock;
    int policy = -1;
    sched_param param{};
    {
        TPollThread thread(
            [&](const std::string &line) {
                const std::lock_guard<std::mutex> hold(lock);
                lines.push_back(line);
                logThread = std::this_thread::get_id();
            },
            TPollThreadOptions{});
        std::thread::id callThread;
        thread.Call([&] {
            callThread = std::this_thread::get_id();
            pthread_getschedparam(pthread_self(), &policy, &param);
        });
        const std::lock_guard<std::mutex> hold(lock);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(logThread, callThread);
    }
    ASSERT_EQ(lines.size(), 1u);
    if (policy == SCHED_FIFO)
        EXPECT_EQ(lines[0], "dcf77-poll: real-time scheduling, priority " +
                                std::to_string(param.sched_priority));
    else
        EXPECT_EQ(lines[0].rfind("dcf77-poll: normal scheduling (real-time ", 0), 0u) << lines[0];
}

TEST(PollThread, LogLineForEveryOutcome) {
    const auto outcome = [](bool realTime, int priority, int requested, std::string reason = {},
                            int processor = -1, std::string processorError = {}) {
        TSchedulingOutcome o;
        o.RealTime = realTime;
        o.Priority = priority;
        o.Requested = requested;
        o.Reason = std::move(reason);
        o.Processor = processor;
        o.ProcessorError = std::move(processorError);
        return o;
    };
    const struct {
        TSchedulingOutcome outcome;
        const char *line;
    } cases[] = {
        {outcome(true, 10, 10), "poll: real-time scheduling, priority 10"},
        {outcome(true, 5, 10), "poll: real-time scheduling, priority 5"},
        {outcome(true, 10, 10, "", 1),
         "poll: real-time scheduling, priority 10, the program's threads on processor 1"},
        {outcome(true, 10, 10, "", -1, "no"),
         "poll: real-time scheduling, priority 10, the program's threads not kept on one "
         "processor (no)"},
        {outcome(false, 0, 10, "not allowed"), "poll: normal scheduling (real-time not allowed)"},
        {outcome(false, 0, 0), "poll: normal scheduling"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SchedulingLogLine("poll", c.outcome), c.line);
}

// The real clock and sleep: the thread steps, and stops and ends cleanly while stepping.
TEST(PollThread, StepsOnTheSystemClockAndEndsWhileStepping) {
    std::atomic<int> steps{0};
    std::atomic<std::int64_t> first{0}, latest{0};
    {
        TPollThreadOptions options;
        options.PeriodNs = 1 * kMs;
        TPollThread thread({}, options);
        thread.SetStep([&](std::int64_t now) {
            if (steps++ == 0) first = now;
            latest = now;
        });
        thread.StartStepping();
        while (steps < 5)
            std::this_thread::yield();
    }
    EXPECT_GT(latest, first);
}

// A thread whose steps sleep long, on the kernel's timer or on a condition variable (the test's
// parameter), with the instants its steps began.
class PollThreadLongSleep : public testing::TestWithParam<bool> {
protected:
    static TPollThreadOptions Options() {
        TPollThreadOptions options;
        options.RealTimePriority = 0;
        options.Clock.Kernel = GetParam();
        return options;
    }
    // Runs step (under the lock, after its instant is kept) at every step.
    void Start(std::function<void(std::int64_t now)> step) {
        Thread.SetStep([this, step = std::move(step)](std::int64_t now) {
            const long switches = VoluntarySwitches();
            const std::lock_guard<std::mutex> guard(Lock);
            Began.push_back(now);
            SwitchesAtStep.push_back(switches);
            step(now);
            Stepped.notify_all();
        });
        Thread.StartStepping();
    }
    bool WaitForSteps(std::size_t n) {
        std::unique_lock<std::mutex> guard(Lock);
        return Stepped.wait_for(guard, std::chrono::seconds(5), [&] { return Began.size() >= n; });
    }
    // The calling thread's voluntary context switches: one each time it blocks.
    static long VoluntarySwitches() {
        std::ifstream status("/proc/thread-self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
        return -1;
    }

    TPollThread Thread{{}, Options()};
    const TMonotonicClock Clock = TMonotonicClock::System();
    std::mutex Lock;
    std::condition_variable Stepped;
    std::vector<std::int64_t> Began;
    std::vector<long> SwitchesAtStep; // read as each step began
};

// A sleep that a step set far ahead ends at an instant asked for later, not before it: asked for
// while the thread sleeps (and kept across a call that interrupts the sleep), and by the step
// itself while it runs. On the kernel's clock the thread's timer is moved; on another clock the
// thread wakes to shorten its sleep.
TEST_P(PollThreadLongSleep, WakeAtBringsItForwardToItsInstant) {
    std::int64_t askedInStep = 0;
    Start([&](std::int64_t now) {
        Thread.StepNextAt(now + 10'000 * kMs);
        if (Began.size() == 2) {
            askedInStep = Clock.Now() + 20 * kMs;
            Thread.WakeAt(askedInStep);
        }
    });
    ASSERT_TRUE(WaitForSteps(1));
    const std::int64_t askedWhileAsleep = Clock.Now() + 30 * kMs;
    Thread.WakeAt(askedWhileAsleep + 1'000 * kMs); // later than the next: changes nothing
    Thread.WakeAt(askedWhileAsleep);
    Thread.Call([] {}); // interrupts the sleep, which then goes on to the instant asked for
    ASSERT_TRUE(WaitForSteps(3));
    Thread.StopStepping();
    EXPECT_GE(Began[1], askedWhileAsleep);
    EXPECT_LT(Began[1], askedWhileAsleep + 1'000 * kMs);
    EXPECT_GE(Began[2], askedInStep);
}

// A sleep that a step set ends no earlier than an instant postponed to: while the thread sleeps
// (on the kernel's clock without waking it before), from the step itself for the sleep after it,
// and not past an instant WakeAt() asked for.
TEST_P(PollThreadLongSleep, PostponeToPutsItOffUnlessAWakeUpWasAskedFor) {
    long switchesAfterFirst = 0;
    std::int64_t postponedInStep = 0;
    Start([&](std::int64_t now) {
        Thread.StepNextAt(now + (Began.size() == 1 ? 100 : 10) * kMs);
        if (Began.size() == 2) {
            postponedInStep = Clock.Now() + 40 * kMs;
            Thread.PostponeTo(postponedInStep);
        }
        if (Began.size() == 3) Thread.StepNextAt(now + 10'000 * kMs);
        if (Began.size() == 1) switchesAfterFirst = VoluntarySwitches();
    });
    ASSERT_TRUE(WaitForSteps(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // asleep by now
    const std::int64_t postponedAsleep = Clock.Now() + 200 * kMs;
    Thread.PostponeTo(postponedAsleep);
    ASSERT_TRUE(WaitForSteps(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::int64_t askedFor = Clock.Now() + 30 * kMs;
    Thread.WakeAt(askedFor);
    Thread.PostponeTo(askedFor + 5'000 * kMs);
    ASSERT_TRUE(WaitForSteps(4));
    Thread.StopStepping();
    EXPECT_GE(Began[1], postponedAsleep);
    if (GetParam()) {
        EXPECT_EQ(SwitchesAtStep[1] - switchesAfterFirst, 1); // slept once
    }
    EXPECT_GE(Began[2], postponedInStep);
    EXPECT_GE(Began[3], askedFor);
    EXPECT_LT(Began[3], askedFor + 5'000 * kMs);
}

INSTANTIATE_TEST_SUITE_P(Clocks, PollThreadLongSleep, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "KernelTimer" : "ConditionVariable";
                         });

} // namespace
