// The real helper and the client that runs it. The helper runs only in a dry run or without the
// right to set the clock (WithoutClockRight.h), and every test checks that the machine's clock
// did not move while it ran.

#include "BuildInfo.h"
#include "ClockHelperClient.h"
#include "ClockHelperSetter.h"
#include "HelperFileRights.h"
#include "SetClockProtocol.h"
#include "WithoutClockRight.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace {

const std::string kHelper = DCF77_SETCLOCK_PATH;

std::int64_t NowNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * kNsPerSecond + now.tv_nsec;
}

class ClockHelper : public testing::Test {
protected:
    // Real time less monotonic time: stepping the clock would move it, nothing else does fast.
    static std::int64_t ClockOffsetNs() { return NowNs(CLOCK_REALTIME) - NowNs(CLOCK_MONOTONIC); }
    void SetUp() override { FOffsetBefore = ClockOffsetNs(); }
    void TearDown() override {
        EXPECT_LT(std::llabs(ClockOffsetNs() - FOffsetBefore), 20'000'000)
            << "the machine's clock moved";
    }
    // The exit status of the helper run with these arguments, without the right.
    static int ExitStatus(const std::string &arguments) {
        std::string command;
        for (const std::string &part : WithoutClockRight(kHelper))
            command += part + " ";
        const int status = std::system((command + arguments + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::int64_t FOffsetBefore = 0;
};

// A request for the clock as it stands: were the right not dropped after all, setting it would
// change next to nothing.
std::string RequestForNow(std::int64_t ageNs = 0) {
    return FormatSeconds(NowNs(CLOCK_REALTIME) - ageNs) + " " +
           FormatSeconds(NowNs(CLOCK_MONOTONIC) - ageNs);
}

TEST_F(ClockHelper, DryRunReportsTheInstantItWouldSetAtTheMomentItWouldSetIt) {
    const std::int64_t unixNs = AcceptedRange(kBuildYear).FromNs + 1'234'567'891;
    const std::int64_t before = NowNs(CLOCK_MONOTONIC);
    const std::int64_t reference = before - 100'000'000;
    const TClockSetResult result = RunClockHelper({{kHelper, "--dry-run"}}, unixNs, reference);
    const std::int64_t after = NowNs(CLOCK_MONOTONIC);
    ASSERT_TRUE(result.Ok) << result.Error;
    long long setS = 0, setFraction = 0, atS = 0, atFraction = 0;
    ASSERT_EQ(std::sscanf(result.Report.c_str() + result.Report.find('('),
                          "(%lld.%9lld) at monotonic time %lld.%9lld", &setS, &setFraction, &atS,
                          &atFraction),
              4)
        << result.Report;
    const std::int64_t setNs = setS * kNsPerSecond + setFraction;
    const std::int64_t atNs = atS * kNsPerSecond + atFraction;
    EXPECT_GE(atNs, before);
    EXPECT_LE(atNs, after);
    EXPECT_EQ(setNs - unixNs, atNs - reference);
}

TEST_F(ClockHelper, WithoutTheRightItRefusesAndSaysWhatGivesIt) {
    ASSERT_TRUE(ClockRightIsDropped());
    const std::int64_t unixNs = NowNs(CLOCK_REALTIME), reference = NowNs(CLOCK_MONOTONIC);
    const TClockSetResult result = RunClockHelper({WithoutClockRight(kHelper)}, unixNs, reference);
    EXPECT_FALSE(result.Ok);
    const std::string path = std::filesystem::canonical(kHelper).string();
    const THelperFileRights rights = ReadHelperFileRights(path);
    ASSERT_TRUE(rights.Found);
    EXPECT_EQ(result.Error,
              "clock not set: no right to set it - " + GrantClockRightAdvice(path, rights));
    // A build tree's helper, which every user may run, is never given the right as it stands.
    if (rights.Mode & 0001) {
        EXPECT_EQ(result.Error.find("run: sudo setcap"), std::string::npos) << result.Error;
        EXPECT_NE(result.Error.find("sudo chmod 0750 " + path + " && sudo setcap"),
                  std::string::npos)
            << result.Error;
    }
}

// One exit status per cause, from the real process.
TEST_F(ClockHelper, ExitStatusTellsTheCause) {
    ASSERT_TRUE(ClockRightIsDropped());
    EXPECT_EQ(ExitStatus(RequestForNow()), SetClockNoRight);
    EXPECT_EQ(ExitStatus("--dry-run " + RequestForNow()), SetClockDone);
    EXPECT_EQ(ExitStatus(RequestForNow(6 * kNsPerSecond)), SetClockBadInput); // stale
    EXPECT_EQ(ExitStatus("0 " + FormatSeconds(NowNs(CLOCK_MONOTONIC))), SetClockBadInput);
    EXPECT_EQ(ExitStatus("now then"), SetClockBadInput);
    EXPECT_EQ(ExitStatus("--help"), SetClockDone);
}

// What the client shows when the helper cannot answer as it should.
TEST_F(ClockHelper, TheClientSaysWhatWentWrongWithTheHelper) {
    const std::string dir = testing::TempDir() + "clock-helper-client";
    std::filesystem::create_directories(dir);
    const std::string notExecutable = dir + "/dcf77-setclock";
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    chmod(notExecutable.c_str(), 0644);
    struct Case {
        TClockHelperCall call;
        std::string error;
    };
    const Case cases[] = {
        {{{dir + "/missing"}},
         "clock not set: the clock helper " + dir +
             "/missing is missing - install the programs (cmake --install) or run them from "
             "their build tree"},
        // What to run then depends on the machine's groups; each advice names the group.
        {{{notExecutable}}, "clock not set: no right to run " + notExecutable + " - "},
        {{{"/bin/false"}}, "clock not set: the clock helper /bin/false failed (exit status 1)"},
        {{{"/bin/sleep", "30"}, 200},
         "clock not set: the clock helper /bin/sleep did not answer within 200 ms"},
    };
    for (const Case &c : cases) {
        const TClockSetResult result = RunClockHelper(c.call, 0, 0);
        EXPECT_FALSE(result.Ok);
        EXPECT_TRUE(result.Error.starts_with(c.error)) << result.Error;
    }
    EXPECT_NE(RunClockHelper({{notExecutable}}, 0, 0).Error.find("dcf77-clock"), std::string::npos);
}

// The helper beside the program in a build tree, else where the install rules put it.
TEST(ClockHelperClient, FindsTheHelperBesideTheProgramElseInLibexec) {
    const std::filesystem::path root = testing::TempDir() + "clock-helper-layout";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "bin");
    EXPECT_EQ(FindClockHelper((root / "bin").string()), (root / "libexec/dcf77-setclock").string());
    std::ofstream(root / "bin/dcf77-setclock") << "";
    EXPECT_EQ(FindClockHelper((root / "bin").string()), (root / "bin/dcf77-setclock").string());
    EXPECT_EQ(DefaultClockHelperCall().Command, std::vector<std::string>{kHelper});
}

// The monotonic time of a 32-bit millisecond tick: the latest at or before now, across the wrap.
TEST(ClockHelperSetter, TicksBecomeMonotonicTime) {
    struct Case {
        std::uint32_t tick, nowTick;
        std::int64_t nowNs, atNs;
    };
    const Case cases[] = {
        {1'000'000, 1'000'260, 1'000'260'400'000, 1'000'000'000'000},
        {1'000'260, 1'000'260, 1'000'260'999'999, 1'000'260'000'000},
        {0xFFFFFF00u, 0x00000100u, 5'000'000'000'000, 5'000'000'000'000 - 512'000'000},
        // A fake tick count need not be the monotonic clock's: only the age counts.
        {7, 17, 900'000'000'000, 899'990'000'000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MonotonicNsAtTick(c.tick, c.nowNs, c.nowTick), c.atNs) << c.tick;
}

// A caller that knows the monotonic instant to the nanosecond (the time service) hands it on as
// it is, not cut to the millisecond of a tick (which put the clock up to 1 ms ahead).
TEST(ClockHelperSetter, AMonotonicInstantInNanosecondsReachesTheHelperAsItIs) {
    TClockHelperSetter setter({{"/bin/sh", "-c", "echo \"$1 $2\"", "sh"}});
    std::promise<TClockSetResult> answered;
    setter.Request({1'783'425'720'000, 0, 1'000'260'400'123},
                   [&answered](const TClockSetResult &result) { answered.set_value(result); });
    const TClockSetResult result = answered.get_future().get();
    EXPECT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Report, "1783425720.000000000 1000.260400123");
}

// The helper starts as from a shell, whatever the calling thread had: no signal blocked (the time
// service blocks its stop signals in every thread) or ignored (SIGPIPE), no real-time priority
// (the worker that runs it is made by the time service's poll thread).
TEST(ClockHelperSetter, TheHelperInheritsNoSignalMaskNorRealTimePriority) {
    const std::string report =
        "echo \"$(grep -E '^Sig(Blk|Ign)' /proc/$$/status | tr -s '\\t\\n' '  ')"
        "$(chrt -p $$ | head -n 1 | sed 's/.*: //')\"";
    bool realTime = false;
    TClockSetResult result;
    std::thread caller([&] {
        sigset_t stops;
        sigemptyset(&stops);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
            sigaddset(&stops, signal);
        pthread_sigmask(SIG_BLOCK, &stops, nullptr);
        const sched_param priority{1};
        realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        result = RunClockHelper({{"/bin/sh", "-c", report, "sh"}}, 0, 0);
        std::signal(SIGPIPE, previous);
    });
    caller.join();
    ASSERT_TRUE(result.Ok) << result.Error;
    unsigned long long blocked = 0, ignored = 0;
    char policy[32] = {};
    ASSERT_EQ(std::sscanf(result.Report.c_str(), "SigBlk: %llx SigIgn: %llx %31s", &blocked,
                          &ignored, policy),
              3)
        << result.Report;
    // Signals 1 to 31; the C library's own above them are its business.
    EXPECT_EQ(blocked & 0x7fffffffu, 0u) << result.Report;
    EXPECT_EQ(ignored & 0x7fffffffu, 0u) << result.Report;
    EXPECT_STREQ(policy, "SCHED_OTHER");
    if (!realTime) std::fprintf(stderr, "real-time priority not allowed here: not checked\n");
}

// Request returns while the helper runs; the answer comes on the worker thread.
TEST(ClockHelperSetter, RequestReturnsAtOnceAndTheAnswerComesFromTheWorker) {
    const std::string release = testing::TempDir() + "clock-helper-release";
    std::filesystem::remove(release);
    // Stands in for a helper that takes its time: it answers once the test lets it.
    TClockHelperSetter setter(
        {{"/bin/sh", "-c", "while [ ! -e " + release + " ]; do sleep 0.01; done; echo done",
          "sh"}});
    std::promise<std::pair<TClockSetResult, std::thread::id>> answered;
    setter.Request({0, 0}, [&answered](const TClockSetResult &result) {
        answered.set_value({result, std::this_thread::get_id()});
    });
    std::ofstream(release) << "go";
    const auto [result, thread] = answered.get_future().get();
    EXPECT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Report, "done");
    EXPECT_NE(thread, std::this_thread::get_id());
}

} // namespace
