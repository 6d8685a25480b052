// The clock helper's work on a fake clock: what it refuses, with which exit status and line, and
// the instant it sets, which is the one asked for plus the monotonic time since it was true.

#include "SetClockCommand.h"

#include "BuildInfo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace {

constexpr int kFirstYear = 2026;
constexpr const char *kHelperPath = "/usr/libexec/dcf77-setclock";
// 2026-07-07 12:02:00 UTC, and a monotonic reference 260 ms before the helper reads its clock.
constexpr const char *kUtc = "1783425720";
constexpr std::int64_t kUtcNs = 1'783'425'720'000'000'000;
constexpr std::int64_t kNowNs = 1000'260'000'000;
constexpr const char *kReference = "1000";

struct TFakeClocks : TSetClockSystem {
    std::int64_t Now = kNowNs;
    int Refusal = 0; // the errno value clock_settime fails with, 0 for none
    std::optional<std::int64_t> SetTo;
    std::int64_t MonotonicNs() override { return Now; }
    int SetRealtimeNs(std::int64_t unixNs) override {
        if (Refusal == 0) SetTo = unixNs;
        return Refusal;
    }
    // As the package installs it.
    THelperFileRights Rights{true, 0, 998, 0750};
    THelperFileRights FileRights(const std::string &path) override {
        EXPECT_EQ(path, kHelperPath);
        return Rights;
    }
};

TSetClockOutput RunHelper(std::vector<std::string_view> args, TFakeClocks &clocks) {
    return RunSetClock(args, clocks, kFirstYear, kHelperPath);
}

TEST(SetClockCommand, SetsTheInstantPlusTheTimeSinceItWasTrue) {
    TFakeClocks clocks;
    const TSetClockOutput output = RunHelper({kUtc, "1000.000500000"}, clocks);
    EXPECT_EQ(output.Exit, SetClockDone);
    EXPECT_EQ(output.Out, "");
    EXPECT_EQ(output.Err, "");
    EXPECT_EQ(clocks.SetTo, kUtcNs + 259'500'000);
}

TEST(SetClockCommand, DryRunSaysWhatItWouldSetAndSetsNothing) {
    TFakeClocks clocks;
    const TSetClockOutput output = RunHelper({"--dry-run", kUtc, kReference}, clocks);
    EXPECT_EQ(output.Exit, SetClockDone);
    EXPECT_EQ(output.Out, "dcf77-setclock: would set the clock to 2026-07-07 12:02:00.260000000 "
                          "UTC (1783425720.260000000) at monotonic time 1000.260000000\n");
    EXPECT_EQ(output.Err, "");
    EXPECT_FALSE(clocks.SetTo);
}

// Nothing is set for a request that is malformed, out of range, stale or from the future: exit
// status 2 and one line saying which.
TEST(SetClockCommand, BadInputSetsNothingAndSaysWhy) {
    struct Case {
        std::vector<std::string_view> args;
        const char *why;
    };
    const Case cases[] = {
        {{}, "wants two arguments, UTC and MONOTONIC"},
        {{kUtc}, "wants two arguments"},
        {{kUtc, kReference, "1"}, "wants two arguments"},
        {{"--force", kUtc, kReference}, "unknown option --force (see dcf77-setclock --help)"},
        {{"--dryrun", kUtc, kReference}, "unknown option --dryrun (did you mean --dry-run?)"},
        {{"-", kReference}, "malformed UTC time \"-\""},
        {{"1783425720.5.5", kReference}, "malformed UTC time"},
        {{kUtc, "1000,5"}, "malformed MONOTONIC time \"1000,5\""},
        {{kUtc, "-3"}, "unknown option -3"},
        // Whatever is passed, the refusal stays one short line.
        {{"1\n2", kReference}, "malformed UTC time \"1?2\""},
        {{std::string_view("1234567890123456789012345678901234567890123"), kReference},
         "malformed UTC time \"1234567890123456789012345678901234567890...\""},
        // 2025-12-31 23:59:59.999999999 and 2126-01-01 00:00 UTC, just outside.
        {{"1767225599.999999999", kReference},
         "the time 2025-12-31 23:59:59.999999999 UTC lies outside the years 2026 to 2125"},
        {{"4922899200", kReference}, "lies outside the years 2026 to 2125"},
        // Inside the range when asked, past it once the request's 0.26 s are added.
        {{"4922899199.999999999", kReference},
         "the time 2126-01-01 00:00:00.259999999 UTC (2125-12-31 23:59:59.999999999 UTC plus "
         "0.3 s since it was true) lies outside the years 2026 to 2125"},
        {{"4922899199.75", kReference}, "2126-01-01 00:00:00.010000000 UTC"},
        {{"0", kReference}, "the time 1970-01-01 00:00:00.000000000 UTC lies outside"},
        {{kUtc, "1000.260000001"}, "the MONOTONIC time 1000.260000001 lies 0.0 s in the future"},
        {{kUtc, "995.259999999"}, "the request is 5.0 s old (at most 5.0 s)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        TFakeClocks clocks;
        const TSetClockOutput output = RunHelper(c.args, clocks);
        EXPECT_EQ(output.Exit, SetClockBadInput);
        EXPECT_EQ(output.Out, "");
        EXPECT_TRUE(output.Err.starts_with("dcf77-setclock: clock not set: ")) << output.Err;
        EXPECT_NE(output.Err.find(c.why), std::string::npos) << output.Err;
        EXPECT_EQ(output.Err.find('\n'), output.Err.size() - 1) << "one line";
        EXPECT_FALSE(clocks.SetTo);
    }
}

TEST(SetClockCommand, TheEdgesOfWhatIsAcceptedAreAccepted) {
    const std::vector<std::vector<std::string_view>> accepted = {
        {"1767225600", kReference},           // 2026-01-01 00:00 UTC
        {"4922899199.999999999", "1000.26"},  // the last instant of 2125, set at once
        {"4922899199.739999999", kReference}, // ... 23:59:59.999999999 once its age is added
        {kUtc, "1000.26"},                    // no time has passed
        {kUtc, "995.26"},                     // exactly the oldest
    };
    for (const auto &args : accepted) {
        TFakeClocks clocks;
        EXPECT_EQ(RunHelper(args, clocks).Exit, SetClockDone) << testing::PrintToString(args);
        EXPECT_TRUE(clocks.SetTo);
    }
}

// The system's refusal: no right (exit 3, with the command that gives it to this very file), or
// anything else (exit 4).
TEST(SetClockCommand, ASystemRefusalHasItsOwnStatusAndAdvice) {
    struct Case {
        int error;
        int exit;
        const char *line;
    };
    const Case cases[] = {
        {EPERM, SetClockNoRight,
         "dcf77-setclock: clock not set: no right to set it - run: sudo setcap cap_sys_time+ep "
         "/usr/libexec/dcf77-setclock\n"},
        {EINVAL, SetClockRefused,
         "dcf77-setclock: clock not set: the system refused the time as out of range\n"},
        {EIO, SetClockRefused, "dcf77-setclock: clock not set: Input/output error\n"},
    };
    for (const Case &c : cases) {
        TFakeClocks clocks;
        clocks.Refusal = c.error;
        const TSetClockOutput output = RunHelper({kUtc, kReference}, clocks);
        EXPECT_EQ(output.Exit, c.exit) << c.error;
        EXPECT_EQ(output.Err, c.line);
        EXPECT_EQ(output.Out, "");
    }
}

// The capability goes with the file: the advice gives it only to a file of root's that others may
// not run, and puts any other (a build tree's or "cmake --install"'s 0755, a builder's own) in
// that state first, or following it would let every user set the clock.
TEST(SetClockCommand, TheAdviceOnAMissingRightNeverGivesItToEveryone) {
    const std::string fix =
        " the right would reach users outside dcf77-clock - run: getent group dcf77-clock "
        ">/dev/null || sudo groupadd --system dcf77-clock; sudo chown root:dcf77-clock "
        "/usr/libexec/dcf77-setclock && sudo chmod 0750 /usr/libexec/dcf77-setclock && sudo "
        "setcap cap_sys_time+ep /usr/libexec/dcf77-setclock\n";
    const std::string refusal = "dcf77-setclock: clock not set: no right to set it - ";
    struct Case {
        const char *name;
        THelperFileRights rights;
        std::string line;
    };
    const Case cases[] = {
        {"the package's",
         {true, 0, 998, 0750},
         refusal + "run: sudo setcap cap_sys_time+ep /usr/libexec/dcf77-setclock\n"},
        {"others may read it",
         {true, 0, 998, 0754},
         refusal + "run: sudo setcap cap_sys_time+ep /usr/libexec/dcf77-setclock\n"},
        {"installed for all",
         {true, 0, 0, 0755},
         refusal + "as it stands (owner root, GID 0, mode 0755)" + fix},
        {"the builder's",
         {true, 1000, 1000, 0750},
         refusal + "as it stands (owner UID 1000, GID 1000, mode 0750)" + fix},
        {"the builder's, for all",
         {true, 1000, 1000, 0775},
         refusal + "as it stands (owner UID 1000, GID 1000, mode 0775)" + fix},
        {"run by others only",
         {true, 0, 998, 0701},
         refusal + "as it stands (owner root, GID 998, mode 0701)" + fix},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFakeClocks clocks;
        clocks.Refusal = EPERM;
        clocks.Rights = c.rights;
        const TSetClockOutput output = RunHelper({kUtc, kReference}, clocks);
        EXPECT_EQ(output.Exit, SetClockNoRight);
        EXPECT_EQ(output.Err, c.line);
    }
}

TEST(SetClockCommand, HelpAndVersionSetNothing) {
    TFakeClocks clocks;
    const TSetClockOutput help = RunHelper({kUtc, kReference, "--help"}, clocks);
    EXPECT_EQ(help.Exit, SetClockDone);
    for (const char *piece : {"Usage: dcf77-setclock [--dry-run] UTC MONOTONIC", "--dry-run",
                              "2026 to 2125", "dcf77-clock", "cap_sys_time", "0 the clock was set",
                              "2 bad input", "3 no right", "4 the system refused"})
        EXPECT_NE(help.Out.find(piece), std::string::npos) << piece;
    const TSetClockOutput version = RunHelper({"--version"}, clocks);
    EXPECT_EQ(version.Out, std::string("dcf77-setclock ") + kProgramVersion + "\n");
    EXPECT_FALSE(clocks.SetTo);
}

} // namespace
