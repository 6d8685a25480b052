// Logic-analyzer dumps (VCD) as dcf77-replay's input: which channel is read, how it is sampled,
// what a malformed dump is told, and a dump of generated signal replaying like its capture.

#include "VcdDump.h"
#include "CaptureFormat.h"
#include "Dcf77Signal.h"
#include "ReplayCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;

// Two channels as sigrok writes them: PON stays low, DATA pulses from 12 to 27 ms.
constexpr const char *kTwoChannels = "$date today $end\n"
                                     "$timescale 1 us $end\n"
                                     "$scope module libsigrok $end\n"
                                     "$var wire 1 ! PON $end\n"
                                     "$var wire 1 \" DATA $end\n"
                                     "$upscope $end\n"
                                     "$enddefinitions $end\n"
                                     "#0 0! 0\"\n"
                                     "#12000 1\"\n"
                                     "#27000 0\"\n"
                                     "#31000\n";

std::string Header(const std::string &timescale, const std::string &vars) {
    return "$timescale " + timescale + " $end\n" + vars + "$enddefinitions $end\n";
}

struct TSampled {
    std::string Channel;
    std::vector<std::pair<std::uint32_t, int>> Steps; // tick, mask
};

// Reads the dump to its end and collects every step, so that a test can compare the whole sequence
// at once. The default options name no channel, which leaves the choice to the reader.
TSampled Sample(const std::string &dump, TVcdOptions options = {}) {
    std::istringstream in(dump);
    TVcdSteps steps;
    const std::optional<TReplayError> error = ReadVcdSteps(in, options, steps);
    // The message is evaluated only when the check fails, so error is dereferenced only when it
    // holds a value. ASSERT_FALSE would not compile here, since it returns without a value.
    EXPECT_FALSE(error) << "line " << error->Line << ": " << error->What;
    TSampled sampled{steps.Channel(), {}};
    for (TCaptureStep s; steps.Next(s);)
        sampled.Steps.push_back({s.Tick, s.Mask});
    return sampled;
}

using TSteps = std::vector<std::pair<std::uint32_t, int>>;

TEST(VcdDump, SamplesTheOnlyTogglingChannelOnTheGridOntoCts) {
    // The default step is 5 ms. The rise at 12 ms first shows at tick 15 and the fall at 27 ms at
    // tick 30; tick 35 would lie past the end at 31 ms.
    const TSampled sampled = Sample(kTwoChannels);
    EXPECT_EQ(sampled.Channel, "DATA");
    // A change exactly on a grid instant is seen at that instant; the last step is the dump's end.
    EXPECT_EQ(sampled.Steps, (TSteps{{0, 0}, {5, 0}, {10, 0}, {15, 1}, {20, 1}, {25, 1}, {30, 0}}));

    TVcdOptions coarse;
    // On a 12 ms grid the rise falls exactly on tick 12. The fall at 27 ms is never seen, because
    // the next instant, 36, is after the dump's end.
    coarse.StepMs = 12;
    EXPECT_EQ(Sample(kTwoChannels, coarse).Steps, (TSteps{{0, 0}, {12, 1}, {24, 1}}));
}

TEST(VcdDump, ReadsEveryTimescaleAndValueForm) {
    struct TCase {
        const char *Name;
        std::string Dump;
        TSteps Expected;
    };
    const std::string oneVar = "$var wire 1 % d $end\n";
    // The grid counts from time zero, not from the first timestamp: the dump that starts at #3 has
    // its first step at tick 5. Times are scaled to milliseconds before sampling, so #1000 at 10
    // us and #50000 at 100 ns become ticks 10 and 5.
    const TCase cases[] = {
        {"milliseconds, separate values",
         Header("1 ms", oneVar) + "#3\n1%\n#9\n0%\n#10\n",
         {{5, 1}, {10, 0}}},
        {"joined 10us",
         Header("10us", oneVar) + "#0\n$dumpvars 0% $end\n#1000 1%\n#1500 0%\n",
         {{0, 0}, {5, 0}, {10, 1}, {15, 0}}},
        {"100 ns, vector form",
         Header("100 ns", oneVar) + "#0 b0 %\n#50000 b1 %\n#100000 b0 %\n",
         {{0, 0}, {5, 1}, {10, 0}}},
        {"unknown level is inactive",
         Header("1 ms", oneVar) + "#0 1%\n#5 x%\n#10 1%\n#12\n",
         {{0, 1}, {5, 0}, {10, 1}}},
        {"comments and a second scope",
         "$comment two\nlines $end\n" +
             Header("1 ms", "$scope module a $end\n" + oneVar + "$upscope $end\n") +
             "#0 0%\n$comment in the body $end\n#5 1%\n#7 0%\n#10\n",
         {{0, 0}, {5, 1}, {10, 0}}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(Sample(c.Dump).Steps, c.Expected) << c.Name;
}

TEST(VcdDump, ChoosesTheNamedChannelAndAsksWhenTwoToggle) {
    // ONE is high only from 5 to 10 ms, TWO from 0 to 10 ms. The step at tick 0 tells them apart:
    // 1 for TWO, where ONE would give 0.
    const std::string dump = Header("1 ms", "$var wire 1 a ONE $end\n$var wire 1 b TWO $end\n") +
                             "#0 0a 1b\n#5 1a\n#10 0a 0b\n#15\n";
    TVcdOptions two;
    two.Channel = "TWO";
    EXPECT_EQ(Sample(dump, two).Steps, (TSteps{{0, 1}, {5, 1}, {10, 0}, {15, 0}}));

    // The same dump without a channel name must be refused, since both channels toggle and neither
    // may be picked silently.
    std::istringstream in(dump);
    TVcdSteps steps;
    const std::optional<TReplayError> error = ReadVcdSteps(in, {}, steps);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->What,
              "more than one channel changes its level (ONE, TWO); name the receiver's with "
              "--channel");
}

TEST(VcdDump, MalformedDumpsAreToldWithTheirLine) {
    struct TCase {
        std::string Dump;
        std::string Channel;
        // Counted from 1. It is 0 when the complaint concerns the dump as a whole, such as the
        // choice of channel or the length, and no single line can be named.
        std::size_t Line;
        std::string What;
    };
    const std::string oneVar = "$var wire 1 % d $end\n";
    const std::string good = Header("1 ms", oneVar); // three lines
    const TCase cases[] = {
        {"$timescale 1 ms $end\nstray\n", "", 2,
         "\"stray\" in the header, where a $keyword belongs"},
        {"$timescale 3 ms $end\n", "", 1,
         "$timescale \"3ms\" is not 1, 10 or 100 of s, ms, us, "
         "ns, ps or fs"},
        {"$timescale 1 ms $end\n$var wire 1 % $end\n", "", 2,
         "$var needs a type, a width, an identifier and a name"},
        {"$timescale 1 ms $end\n$var wire w % d $end\n", "", 2,
         "$var width \"w\" is not a positive number"},
        {oneVar + "$enddefinitions $end\n", "", 2, "the header has no $timescale"},
        {"$timescale 1 ms\n", "", 1, "the dump ends inside $timescale (no $end)"},
        {"$timescale 1 ms $end\n" + oneVar, "", 2, "the dump ends before $enddefinitions"},
        {good + "#0 0%\n#1x\n", "", 5, "time \"#1x\" is not a number"},
        {good + "#10 0%\n#5 1%\n", "", 5, "time #5 lies before the time #10 ahead of it"},
        {good + "#0 0%\n#5 1?\n", "", 5, "value change for \"?\", which no $var declares"},
        {good + "#0 0%\n#5 b1\n", "", 5, "value \"b1\" without an identifier after it"},
        {good + "#0 0%\nhello\n", "", 5, "\"hello\" is neither a time (#N) nor a value change"},
        {good + "#0 0%\n#5\n", "", 0,
         "no single-bit channel changes its level in the dump (it has d)"},
        {good + "#0 0%\n#5 1%\n", "DATA", 0, "no channel named DATA in the dump (it has d)"},
        {Header("1 ms", oneVar + "$var wire 8 # bus $end\n") + "#0 0% b0 #\n", "bus", 0,
         "channel bus is 8 bits wide; the receiver's output is a single bit"},
        {Header("1 ms", oneVar + "$var wire 1 # quiet $end\n") + "#0 0%\n#5 1%\n", "quiet", 0,
         "channel quiet is never given a level"},
        {good + "#0 0%\n#5000000000000 1%\n", "", 0,
         "the dump runs past 4294967295 ms, beyond the tick count"},
    };
    for (const TCase &c : cases) {
        std::istringstream in(c.Dump);
        TVcdOptions options;
        options.Channel = c.Channel;
        TVcdSteps steps;
        const std::optional<TReplayError> error = ReadVcdSteps(in, options, steps);
        // Stops the whole test, not just this case, because the next checks dereference error.
        ASSERT_TRUE(error) << c.What;
        EXPECT_EQ(error->Line, c.Line) << c.What;
        EXPECT_EQ(error->What, c.What);
    }
}

// A dump without end: its header, then the same level at ever later times, generated as it is
// read (so the test holds none of it), on lines padded to near the longest a line may be.
class TEndlessDump : public std::streambuf {
public:
    static constexpr std::size_t kLineBytes = 60'014; // "#" 10 digits, blanks, "1%\n"
    static std::string Start() {
        return Header("1 us", "$var wire 1 % d $end\n") + "#0 0%\n#1 1%\n";
    }

    TEndlessDump() : FText(Start()) { Show(); }

private:
    int_type underflow() override {
        FText = "#" + std::to_string(FTime += 1000) + std::string(60'000, ' ') + "1%\n";
        Show();
        return traits_type::to_int_type(FText[0]);
    }
    void Show() { setg(FText.data(), FText.data(), FText.data() + FText.size()); }

    std::string FText;
    std::uint64_t FTime = 1'000'000'000;
};

// What is no dump, or no dump of a receiver, is told as such with its line before it fills the
// memory: a line without end (/dev/zero, a file without line feeds), a section that never ends,
// an input without end. A line or a section of just the limit is a dump's.
TEST(VcdDump, WhatGoesPastTheBoundsIsToldWithItsLine) {
    const std::string good = Header("1 ms", "$var wire 1 % d $end\n"); // three lines
    const std::string toggles = "#0 0%\n#5 1%\n#10 0%\n";
    // 64 lines of a word of 1023 characters: with their blanks, just the limit.
    std::string dateOf64k;
    for (int i = 0; i < 64; ++i)
        dateOf64k += std::string(1023, 'd') + "\n";
    struct TCase {
        const char *name;
        std::string Dump;
        std::size_t Line; // 0: read whole
        std::string What;
    };
    const TCase cases[] = {
        {"zeros without a line feed", std::string(10'000'000, '\0'), 1,
         "longer than 65536 characters: not a line of a value-change dump"},
        {"a change line one too long",
         good + "#0 0%\n#5" + std::string(kMaxVcdLineLength - 3, ' ') + "1%\n", 5,
         "longer than 65536 characters: not a line of a value-change dump"},
        {"a change line of just the limit",
         good + "#0 0%\n#5" + std::string(kMaxVcdLineLength - 4, ' ') + "1%\n#10 0%\n", 0, ""},
        {"a comment of 50 MB",
         "$comment " + std::string(50'000'000, 'c') + " $end\n" + good + toggles, 1,
         "longer than 65536 characters: not a line of a value-change dump"},
        {"a comment of many lines that never ends",
         "$comment\n" +
             [] {
                 std::string lines;
                 for (int i = 0; i < 20'000; ++i)
                     lines += "a comment line\n";
                 return lines;
             }() +
             good + toggles,
         // Each line counts 15 characters (three words, each with its blank).
         2 + kMaxVcdSectionLength / 15, "$comment runs past 65536 characters without its $end"},
        {"a date of just the limit", "$date\n" + dateOf64k + "$end\n" + good + toggles, 0, ""},
        {"a date one over", "$date\n" + dateOf64k + "x\n$end\n" + good + toggles, 66,
         "$date runs past 65536 characters without its $end"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.Dump);
        TVcdSteps steps;
        const std::optional<TReplayError> error = ReadVcdSteps(in, {}, steps);
        if (c.What.empty()) {
            EXPECT_FALSE(error) << error->Line << ": " << error->What;
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Line, c.Line);
        EXPECT_EQ(error->What, c.What);
    }

    TEndlessDump endless;
    std::istream in(&endless);
    TVcdSteps steps;
    const std::optional<TReplayError> error = ReadVcdSteps(in, {}, steps);
    ASSERT_TRUE(error);
    // The first line that takes the input past the bound.
    const std::size_t start = TEndlessDump::Start().size();
    EXPECT_EQ(error->Line, 5 + (kMaxVcdInputBytes - start) / TEndlessDump::kLineBytes + 1);
    EXPECT_EQ(error->What, "the dump goes on past 256 MiB: too large for a receiver's recording");
}

// A generated minute written as a dump (1 us resolution, edges on whole milliseconds) and as a
// capture at 5 ms: dcf77-replay gives the same events for both, the dump recognised by its "$".
TEST(VcdDump, ADumpReplaysLikeTheCaptureOfTheSameSignal) {
    // This is 14:33:59 CEST, one second before a minute starts. The 130 seconds from here hold the
    // whole minutes 12:34 and 12:35 UTC and the start of 12:36. A DCF77 minute announces the one
    // after it, so the first complete frame says 14:35.
    const std::int64_t startMs =
        sys_time<milliseconds>(sys_days{2018y / July / 3d} + 12h + 33min + 59s)
            .time_since_epoch()
            .count();
    constexpr std::int64_t kLengthMs = 130000;
    const TDcf77Signal signal;
    std::ostringstream dump;
    dump << "$timescale 1 us $end\n$var wire 1 ! PON $end\n$var wire 1 \" DATA $end\n"
            "$enddefinitions $end\n#0 0! 0\"\n";
    // Matches the 0 given to DATA at #0, so the loop writes a line only where the level really
    // changes.
    bool level = false;
    for (std::int64_t ms = 0; ms < kLengthMs; ++ms) {
        const bool now = signal.MaskAtUnixMs(startMs + ms) != 0;
        // Milliseconds become the dump's microseconds, so an edge at 1000 ms is written as
        // #1000000. Only DATA changes, which lets the replay find it without --channel.
        if (now != level) dump << "#" << ms * 1000 << " " << (now ? 1 : 0) << "\"\n";
        level = now;
    }
    // Ends the dump at 129995 ms, the tick of the last of the capture's 26000 steps (25999 * 5). A
    // later end would add a step that the capture lacks.
    dump << "#" << (kLengthMs - 5) * 1000 << "\n";
    std::ostringstream capture;
    WriteCapture(capture, signal, startMs, 0, 5.0, kLengthMs / 5);

    struct TCase {
        std::vector<std::string> Args;
        std::string Shows; // the frame of 14:35 CEST, and the lock's first minute
    };
    const TCase cases[] = {{{"--year", "2018"}, "\"Minute\":35"},
                           {{"--lock", "--year", "2018"}, "\"utc\":\"2018-07-03T12:36:00Z\""}};
    for (const auto &[args, shows] : cases) {
        // Each run consumes its input, so both streams are made afresh for every set of arguments.
        std::istringstream dumpIn(dump.str()), captureIn(capture.str());
        std::ostringstream fromDump, fromCapture, err;
        ASSERT_EQ(RunReplayCommand(args, dumpIn, fromDump, err, 2018), kReplayExitOk) << err.str();
        ASSERT_EQ(RunReplayCommand(args, captureIn, fromCapture, err, 2018), kReplayExitOk);
        // Without this check two empty outputs would pass as equal below.
        EXPECT_NE(fromDump.str().find(shows), std::string::npos) << shows;
        EXPECT_EQ(fromDump.str(), fromCapture.str()) << shows;
    }
}

// A dump cut off in mid-line (a recording stopped mid-write, a copy cut short) replays what it
// holds, the same as the whole dump up to there, and then says where it was cut, with status 2.
// A dump whose last line is whole but wrong is malformed, as before, and replays nothing.
TEST(VcdDump, ACutOffDumpReplaysWhatItHoldsAndSaysWhere) {
    std::string whole = kTwoChannels;
    for (int second = 1; second <= 3; ++second)
        whole += "#" + std::to_string(second * 1'000'000) + " 1\"\n#" +
                 std::to_string(second * 1'000'000 + 100'000) + " 0\"\n";
    const struct {
        const char *Name;
        std::string Tail;
        int Status;
        std::string Err;
    } cases[] = {
        {"cut after the #", "#", kReplayExitFailure,
         "dcf77-replay: line 18: the dump is cut off here (time \"#\" is not a number): replayed "
         "what came before it\n"},
        {"cut inside a change", "#3200000 1", kReplayExitFailure,
         "dcf77-replay: line 18: the dump is cut off here (value change for \"\", which no $var "
         "declares): replayed what came before it\n"},
        {"whole", "#3200000\n", kReplayExitOk, ""},
    };
    std::string expected;
    {
        std::istringstream in(whole + "#3100000\n");
        std::ostringstream out, err;
        ASSERT_EQ(RunReplayCommand({"--lines"}, in, out, err, 2026), kReplayExitOk) << err.str();
        expected = out.str();
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        std::istringstream in(whole + c.Tail);
        std::ostringstream out, err;
        EXPECT_EQ(RunReplayCommand({"--lines"}, in, out, err, 2026), c.Status);
        EXPECT_EQ(err.str(), c.Err);
        EXPECT_EQ(out.str().substr(0, expected.size()), expected);
    }
    std::istringstream wrong(whole + "#3200000 1?\n");
    std::ostringstream out, err;
    EXPECT_EQ(RunReplayCommand({}, wrong, out, err, 2026), kReplayExitFailure);
    EXPECT_EQ(err.str(), "dcf77-replay: line 18: value change for \"?\", which no $var declares\n");
    EXPECT_EQ(out.str(), "");
}

TEST(VcdDump, DumpOptionsAreCheckedAndToldWhereTheyDoNotApply) {
    struct TCase {
        std::vector<std::string> Args;
        std::string Input;
        std::string Err;
    };
    const TCase cases[] = {
        {{"--step", "0.5"},
         kTwoChannels,
         "dcf77-replay: --step wants milliseconds from 1 to 1000, not \"0.5\"\n"},
        {{"--channel"}, kTwoChannels, "dcf77-replay: --channel needs the name of a channel\n"},
        {{"--channel=PON"},
         "0 0\n",
         "dcf77-replay: --channel and --step apply to a value-change dump, and the input does "
         "not begin with \"$\" as a dump does (--vcd takes it for one all the same)\n"},
        {{"--vcd"},
         "0 0\n",
         "dcf77-replay: line 1: \"0\" in the header, where a $keyword belongs\n"},
        {{"--lock", "--channel", "CLK"},
         kTwoChannels,
         "dcf77-replay: no channel named CLK in the dump (it has PON, DATA)\n"},
    };
    for (const TCase &c : cases) {
        std::istringstream in(c.Input);
        std::ostringstream out, err;
        const int status = RunReplayCommand(c.Args, in, out, err, 2026);
        EXPECT_EQ(status, kReplayExitFailure) << c.Err;
        // Only the beginning is compared, so further text may follow the message. A shorter output
        // still fails, as substr then returns all of it.
        EXPECT_EQ(err.str().substr(0, c.Err.size()), c.Err);
        // A refused run must leave standard output empty, so that a consumer of the events never
        // gets part of a result.
        EXPECT_EQ(out.str(), "");
    }
}

} // namespace
