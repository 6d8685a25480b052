// Keeping the program's threads on one processor: every thread there is, and the threads started
// after, run on the processor of the thread that asked; a poll thread asks only with real-time
// scheduling got, and says so in its scheduling line. Each test puts the process's processors
// back as they were, for the tests after it.

#include "SharedProcessor.h"
#include "PollThread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<pid_t> Threads() {
    std::vector<pid_t> threads;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task"))
        threads.push_back(static_cast<pid_t>(std::stol(task.path().filename().string())));
    return threads;
}

std::vector<int> ProcessorsOf(pid_t thread) {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(thread, sizeof set, &set), 0);
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
    return processors;
}

// The process's processors as the test found them, given back to every thread at its end.
class SharedProcessor : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sched_getaffinity(0, sizeof FBefore, &FBefore), 0); }
    void TearDown() override {
        for (const pid_t thread : Threads())
            sched_setaffinity(thread, sizeof FBefore, &FBefore);
    }

    // A thread that lives until the test ends, started before anything is kept to one processor.
    void StartIdleThread() {
        FIdle = std::thread([this] {
            std::unique_lock<std::mutex> hold(FLock);
            FEnd.wait(hold, [this] { return FEnded; });
        });
    }
    void EndIdleThread() {
        {
            const std::lock_guard<std::mutex> hold(FLock);
            FEnded = true;
        }
        FEnd.notify_all();
        FIdle.join();
    }

    cpu_set_t FBefore{};
    std::mutex FLock;
    std::condition_variable FEnd;
    bool FEnded = false;
    std::thread FIdle;
};

TEST_F(SharedProcessor, KeepsEveryThreadAndItsLaterThreadsOnTheCallersProcessor) {
    StartIdleThread();
    const TProcessorChoice choice = KeepThreadsOnOneProcessor();
    ASSERT_TRUE(choice.Error.empty()) << choice.Error;
    ASSERT_GE(choice.Processor, 0);
    EXPECT_TRUE(CPU_ISSET(choice.Processor, &FBefore)) << "a processor the process may not use";
    EXPECT_EQ(sched_getcpu(), choice.Processor);
    for (const pid_t thread : Threads())
        EXPECT_EQ(ProcessorsOf(thread), std::vector<int>{choice.Processor}) << "thread " << thread;
    std::vector<int> later;
    std::thread([&] { later = ProcessorsOf(0); }).join();
    EXPECT_EQ(later, std::vector<int>{choice.Processor});
    EndIdleThread();
}

// Real-time scheduling is got where the test runs with the right to it (as root): the threads
// are then kept on the poll thread's processor; without it they are left where they may run.
TEST_F(SharedProcessor, APollThreadKeepsThemThereOnlyInRealTime) {
    std::string line;
    std::vector<int> pollThreadProcessors;
    int policy = 0;
    {
        TPollThreadOptions options;
        options.ShareProcessor = true;
        TPollThread thread([&](const std::string &logged) { line = logged; }, options);
        thread.Call([&] {
            sched_param param{};
            pthread_getschedparam(pthread_self(), &policy, &param);
            pollThreadProcessors = ProcessorsOf(0);
        });
    }
    const std::vector<int> mine = ProcessorsOf(0);
    if (policy == SCHED_FIFO) {
        ASSERT_EQ(pollThreadProcessors.size(), 1u);
        EXPECT_EQ(mine, pollThreadProcessors) << "the test's own thread was not moved";
        EXPECT_NE(line.find(", the program's threads on processor " +
                            std::to_string(pollThreadProcessors[0])),
                  std::string::npos)
            << line;
    } else {
        EXPECT_EQ(mine.size(), static_cast<std::size_t>(CPU_COUNT(&FBefore)));
        EXPECT_EQ(line.find("processor"), std::string::npos) << line;
    }
}

} // namespace
