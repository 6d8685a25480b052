// The capture format, the event lines and the dcf77-replay command: in-process through the
// functions, and twice through the real binary.

#include "CaptureFormat.h"
#include "Dcf77Signal.h"
#include "ReplayCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace std::chrono;

// 2018-07-03 12:34 UTC: the frame sent in this minute is Tuesday 14:35 CEST.
const std::int64_t kMinuteStartMs =
    sys_time<milliseconds>(sys_days{2018y / July / 3d} + 12h + 34min).time_since_epoch().count();
constexpr std::size_t kStepsPerMinute = 12000; // at 5 ms

std::string GeneratedMinute(std::uint32_t startTick) {
    std::ostringstream capture;
    WriteCapture(capture, TDcf77Signal(), kMinuteStartMs, startTick, 5.0, kStepsPerMinute);
    return capture.str();
}

std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The number after "key": in a line of JSON; -1 when the key is absent.
long long JsonNumber(const std::string &line, const std::string &key) {
    const std::size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos) return -1;
    return std::stoll(line.substr(at + key.size() + 3));
}

std::string JsonText(const std::string &line, const std::string &key) {
    const std::string start = "\"" + key + "\":\"";
    const std::size_t at = line.find(start);
    if (at == std::string::npos) return "<absent>";
    const std::size_t from = at + start.size();
    return line.substr(from, line.find('"', from) - from);
}

// The done condition of a replayed minute: 59 new bits for entries 0..58, the minute mark at 59,
// the complete frame showing Tuesday 2018-07-03 14:35, then the lost cleared frame.
void ExpectDecodedMinute(const std::vector<std::string> &events) {
    ASSERT_GE(events.size(), 62u);
    for (int n = 0; n <= kMinuteMarkEntry; ++n) {
        EXPECT_EQ(JsonNumber(events[n], "Status"), StatusNewBit) << events[n];
        EXPECT_EQ(JsonNumber(events[n], "DataNbr"), n) << events[n];
    }
    const std::string &complete = events[60];
    EXPECT_EQ(JsonNumber(complete, "Status"), StatusComplete);
    EXPECT_EQ(JsonNumber(complete, "AllOk"), 1);
    EXPECT_EQ(JsonText(complete, "HourStr") + ":" + JsonText(complete, "MinuteStr"), "14:35");
    EXPECT_EQ(JsonText(complete, "DayOfWeekStr"), "Tuesday");
    EXPECT_EQ(JsonText(complete, "YearStr") + "-" + JsonText(complete, "MonthStr") + "-" +
                  JsonText(complete, "DayStr"),
              "2018-07-03");
    EXPECT_EQ(JsonNumber(events[61], "Status"), StatusLost);
    EXPECT_EQ(JsonNumber(events[61], "DataNbr"), 0);
}

std::string WithoutTicks(const std::vector<std::string> &lines) {
    std::string all;
    for (const std::string &line : lines)
        all += line.substr(line.find(',')) + "\n";
    return all;
}

std::string Replay(const std::string &capture, const TReplayOptions &options) {
    std::istringstream in(capture);
    std::ostringstream out;
    const auto error = ReplayCapture(in, out, options);
    EXPECT_FALSE(error) << error->Line << ": " << error->What;
    return out.str();
}

TEST(EventJson, DataEventIsOneExactLine) {
    TDcf77Rec data;
    data.RestLevel = 1;
    data.Status = StatusNewBit;
    data.DataNbr = 2;
    data.Datas[0] = {95, 1, 0};
    data.Datas[1] = {195, 1, 1};
    data.Datas[2] = {4294967295u, 0, 0};
    TDcf77TimeRec time;
    time.MinuteOk = 1;
    time.Minute = 7;
    time.MinuteStr = "07";
    time.Second = 2;
    time.SecondStr = "02";
    time.DayOfWeek = 3;
    time.DayOfWeekStr = "Wednesday";
    time.MonthName = "September";

    std::string want = R"({"tick":4294967295,"RestLevel":1,"Status":1,"DataNbr":2,"Datas":[)"
                       R"([95,1,0],[195,1,1],[4294967295,0,0])";
    for (int k = 3; k < kSecondsPerMinute; ++k)
        want += ",[0,0,0]";
    want += R"(],"Time":{"MinuteOk":1,"HourOk":0,"DateOk":0,"AllOk":0,"Minute":7,)"
            R"("MinuteStr":"07","Hour":0,"HourStr":"--","Second":2,"SecondStr":"02","Day":0,)"
            R"("DayStr":"--","DayOfWeek":3,"DayOfWeekStr":"Wednesday","Month":0,"MonthStr":"--",)"
            R"("MonthName":"September","Year":0,"YearStr":"----"}})"
            "\n";
    std::string got = "earlier\n";
    AppendDataJson(got, 4294967295u, data, time);
    EXPECT_EQ(got, "earlier\n" + want);
}

TEST(EventJson, TextsAreEscaped) {
    TDcf77TimeRec time;
    time.DayOfWeekStr = std::string_view("\"\\\x01\x1f\xc3\xa9/", 7);
    std::string got;
    AppendDataJson(got, 0, TDcf77Rec{}, time);
    EXPECT_NE(got.find(R"("DayOfWeekStr":"\"\\\u0001\u001f)"
                       "\xc3\xa9"
                       R"(/")"),
              std::string::npos)
        << got;
}

TEST(EventJson, LinesEventIsOneExactLine) {
    std::string got;
    AppendLinesJson(got, 4294967295u, 15);
    AppendLinesJson(got, 0, 0);
    EXPECT_EQ(got, "{\"tick\":4294967295,\"lines\":15}\n{\"tick\":0,\"lines\":0}\n");
}

struct LineCase {
    const char *text;
    TCaptureLineKind kind;
    std::uint32_t tick;
    std::uint8_t mask;
    const char *error;
};

TEST(CaptureLines, ParseStepsSkipsAndFaults) {
    using K = TCaptureLineKind;
    const LineCase cases[] = {
        {"0 0", K::Step, 0, 0, ""},
        {"4294967295 15", K::Step, 4294967295u, 15, ""},
        {" \t007\t 01 \r", K::Step, 7, 1, ""},
        {"", K::Skip, 0, 0, ""},
        {" \t\r", K::Skip, 0, 0, ""},
        {"# 12 1", K::Skip, 0, 0, ""},
        {"  #", K::Skip, 0, 0, ""},
        {"12", K::Malformed, 0, 0, "mask missing after the tick"},
        {"12 ", K::Malformed, 0, 0, "mask missing after the tick"},
        {"abc 1", K::Malformed, 0, 0, "tick is not a number"},
        {"12a 1", K::Malformed, 0, 0, "tick is not a number"},
        {"+12 1", K::Malformed, 0, 0, "tick is not a number"},
        {"1.5 1", K::Malformed, 0, 0, "tick is not a number"},
        {"-12 1", K::Malformed, 0, 0, "negative tick"},
        {"4294967296 1", K::Malformed, 0, 0, "tick above 4294967295"},
        {"99999999999999999999999 1", K::Malformed, 0, 0, "tick above 4294967295"},
        {"12 -1", K::Malformed, 0, 0, "negative mask"},
        {"12 x", K::Malformed, 0, 0, "mask is not a number"},
        {"12 1x", K::Malformed, 0, 0, "mask is not a number"},
        {"12 16", K::Malformed, 0, 0, "mask above 15"},
        {"12 1 x", K::Malformed, 0, 0, "trailing text after the mask"},
        {"12 1 2", K::Malformed, 0, 0, "trailing text after the mask"},
        {"12 1 # note", K::Malformed, 0, 0, "trailing text after the mask"},
    };
    for (const LineCase &c : cases) {
        const TCaptureLine line = ParseCaptureLine(c.text);
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\"");
        EXPECT_EQ(line.Kind, c.kind);
        EXPECT_EQ(line.Error, c.error);
        if (c.kind != K::Step) continue;
        EXPECT_EQ(line.Step.Tick, c.tick);
        EXPECT_EQ(line.Step.Mask, c.mask);
    }
}

// The run stops at the bad line with its number, counting comments and blank lines, and the
// output of the lines before it is all there.
TEST(ReplayCommand, MalformedLineStopsTheRunWithItsNumber) {
    const char *badLines[] = {"12",     "x 1",    "-12 1",  "4294967296 1",
                              "300 -1", "300 16", "300 1x", "300 1 0"};
    for (const char *bad : badLines) {
        SCOPED_TRACE(bad);
        std::istringstream in(std::string("# a capture\n\n100 1\n  # more\n105 0\n") + bad +
                              "\n110 1\n");
        std::ostringstream out, err;
        EXPECT_EQ(RunReplayCommand({"--lines"}, in, out, err, 2018), kReplayExitFailure);
        EXPECT_EQ(out.str(), "{\"tick\":100,\"lines\":1}\n{\"tick\":105,\"lines\":0}\n");
        EXPECT_EQ(err.str(),
                  "dcf77-replay: line 6: " + std::string(ParseCaptureLine(bad).Error) + "\n");
    }
}

// A line longer than any capture's, and a step that is not the next of one run (the tick going
// back, or on by more than a day), stop a replay at that line with what is wrong, through the
// exact decoder and the time lock alike: what was printed before stands, and nothing follows.
TEST(ReplayCommand, OverlongLinesAndTickJumpsStopTheRunAtTheirLine) {
    struct Case {
        std::string line3;
        const char *error; // nullptr: replayed to the end
    };
    const std::string longest(kMaxCaptureLineLength - 1, '0');
    const Case cases[] = {
        {"# " + std::string(kMaxCaptureLineLength - 2, 'x'), nullptr},
        {longest + " 1", "line 3: longer than 1024 characters: not a capture of \"<tick> <mask>\" "
                         "lines"},
        {"#" + std::string(kMaxCaptureLineLength, 'x'), "line 3: longer than 1024 characters"},
        {"95 1", "line 3: tick 95 goes back 10 ms from the previous step's 105: a capture's tick "
                 "only runs forward (two captures joined? replay each on its own)"},
        {"0 1", "line 3: tick 0 goes back 105 ms"},
        {"86400105 1", nullptr}, // a day on
        {"86400106 1", "line 3: tick 86400106 jumps 86400001 ms from the previous step's 105: "
                       "more than a day between two steps"},
        {"4294967295 1", "line 3: tick 4294967295 goes back 106 ms"},
    };
    for (const std::vector<std::string> &mode :
         {std::vector<std::string>{"--lines"}, std::vector<std::string>{"--lock"}}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(mode[0] + " " + c.line3.substr(0, 20));
            std::istringstream in("100 1\n105 0\n" + c.line3 + "\n" + c.line3 + "\n");
            std::ostringstream out, err;
            const int status = RunReplayCommand(mode, in, out, err, 2018);
            if (!c.error) {
                EXPECT_EQ(status, kReplayExitOk) << err.str();
                // The lock vouches for nothing in so short a capture, and says so.
                if (mode[0] == "--lock")
                    EXPECT_TRUE(err.str().starts_with(
                        "dcf77-replay: note: the time lock vouched for no minute"))
                        << err.str();
                else
                    EXPECT_EQ(err.str(), "");
                continue;
            }
            EXPECT_EQ(status, kReplayExitFailure);
            const std::string said = err.str();
            EXPECT_EQ(said.rfind("dcf77-replay: " + std::string(c.error), 0), 0u) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "reported once";
            if (mode[0] == "--lines")
                EXPECT_EQ(out.str(), "{\"tick\":100,\"lines\":1}\n{\"tick\":105,\"lines\":0}\n");
            else
                EXPECT_EQ(out.str(), "");
        }
    }
}

// Input without a line feed: endless, as far as the reader can tell.
class TEndlessLine : public std::streambuf {
public:
    std::size_t Given = 0;

protected:
    int_type underflow() override {
        if (Given >= kCap) return traits_type::eof();
        FChunk.assign(4096, '1');
        setg(FChunk.data(), FChunk.data(), FChunk.data() + FChunk.size());
        Given += FChunk.size();
        return traits_type::to_int_type(FChunk[0]);
    }

private:
    static constexpr std::size_t kCap = std::size_t{1} << 26; // 64 MB: the end of a test's patience
    std::string FChunk;
};

TEST(ReplayCommand, ALineWithoutEndIsRefusedAfterItsFirstKilobyte) {
    for (const char *mode : {"--lines", "--lock"}) {
        TEndlessLine source;
        std::istream in(&source);
        std::ostringstream out, err;
        EXPECT_EQ(RunReplayCommand({mode}, in, out, err, 2018), kReplayExitFailure) << mode;
        EXPECT_EQ(err.str().rfind("dcf77-replay: line 1: longer than 1024 characters", 0), 0u)
            << err.str();
        EXPECT_LE(source.Given, 8192u) << mode << ": read on past the limit";
    }
}

struct ArgsCase {
    std::vector<std::string> args;
    int exitCode;
    const char *inErr; // a piece of the error output, or "" when there must be none
};

TEST(ReplayCommand, OptionsAndFilesAreCheckedBeforeAnyStep) {
    const ArgsCase cases[] = {
        {{"--bogus"}, kReplayExitFailure, "unknown option --bogus\nUsage: dcf77-replay"},
        {{"--lokc"}, kReplayExitFailure, "unknown option --lokc (did you mean --lock?)\nUsage:"},
        {{"--yaer=2012"}, kReplayExitFailure, "unknown option --yaer (did you mean --year?)\n"},
        {{"--year"}, kReplayExitFailure, "--year needs a year"},
        {{"--year", "20x8"}, kReplayExitFailure, "not \"20x8\""},
        {{"--year=-1"}, kReplayExitFailure, "not \"-1\""},
        {{"--year", "9901"},
         kReplayExitFailure,
         "from 1900 to 9900 in full (2012, not 12), not \"9901\""},
        {{"--year", "12"},
         kReplayExitFailure,
         "from 1900 to 9900 in full (2012, not 12), not \"12\""},
        {{"--year=1899"}, kReplayExitFailure, "not \"1899\""},
        {{"--lock", "--station", "wwv"},
         kReplayExitFailure,
         "--station: no station \"wwv\" (did you mean wwvb?): dcf77, msf, wwvb, jjy40 or jjy60"},
        {{"--lock", "--station"}, kReplayExitFailure, "--station needs a station"},
        {{"--station", "msf"}, kReplayExitFailure, "it goes with --lock"},
        {{"a", "b"}, kReplayExitFailure, "only one FILE"},
        {{"/nonexistent/capture"},
         kReplayExitFailure,
         "dcf77-replay: cannot open /nonexistent/capture: No such file or directory\n"},
        {{"/"}, kReplayExitFailure, "dcf77-replay: cannot read /: is a directory\n"},
        {{"--lines", "-", "--year", "2018"}, kReplayExitOk, ""},
    };
    for (const ArgsCase &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::istringstream in("100 1\n");
        std::ostringstream out, err;
        EXPECT_EQ(RunReplayCommand(c.args, in, out, err, 2018), c.exitCode);
        if (*c.inErr == '\0') {
            EXPECT_EQ(err.str(), "");
        } else {
            EXPECT_NE(err.str().find(c.inErr), std::string::npos) << err.str();
            EXPECT_EQ(out.str(), "");
        }
    }
}

TEST(ReplayCommand, HelpExplainsTheFormats) {
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(RunReplayCommand({"--help"}, in, out, err, 2018), kReplayExitOk);
    for (const char *piece :
         {"Usage: dcf77-replay [--year YYYY] [--lines] [DUMP OPTIONS] [FILE]", "<tick> <mask>",
          "4294967295", "CTS 1, DSR 2, DCD 4, RI 8", "\"lines\":mask", "#", "--version",
          "value-change dump", "--channel NAME", "--step MS"})
        EXPECT_NE(out.str().find(piece), std::string::npos) << piece;
    EXPECT_EQ(err.str(), "");
}

TEST(ReplayCommand, VersionIsTheProjectVersionAndReadsNoInput) {
    for (const char *option : {"--version", "-v"}) {
        std::istringstream in("not a capture\n");
        std::ostringstream out, err;
        EXPECT_EQ(RunReplayCommand({"--lines", option}, in, out, err, 2018), kReplayExitOk);
        EXPECT_EQ(out.str(), "dcf77-replay " DCF77_PROJECT_VERSION "\n");
        EXPECT_EQ(err.str(), "");
    }
}

// The capture's minute is sent as year 18. --year names the first of the hundred years the
// decoded year is placed in; without it, the build year does, as in the monitor, so a capture
// older than the build needs the year it was made in.
TEST(ReplayCommand, YearPlacesDecodedYearsAndDefaultsToTheBuildYear) {
    const std::string capture = GeneratedMinute(0);
    const std::pair<std::vector<std::string>, const char *> cases[] = {
        {{}, "2118"},
        {{"--year", "2018"}, "2018"},
        {{"--year=1999"}, "2018"},
        {{"--year", "2150"}, "2218"},
        {{"--year", "9900"}, "9918"},
    };
    for (const auto &[args, year] : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::istringstream in(capture);
        std::ostringstream out, err;
        ASSERT_EQ(RunReplayCommand(args, in, out, err, 2019), kReplayExitOk);
        const std::vector<std::string> events = SplitLines(out.str());
        ASSERT_GE(events.size(), 61u);
        EXPECT_EQ(JsonText(events[60], "YearStr"), year);
    }
}

// A replay that worked but gave nothing, or a year a century off, says why on standard error in
// one line; a sigrok session file, which is no capture, is named as such with its conversion.
TEST(ReplayCommand, NotesGuideWhereTheOutputWouldMislead) {
    std::ostringstream threeMinutes;
    WriteCapture(threeMinutes, TDcf77Signal(), kMinuteStartMs - 5000, 0, 5.0, 3 * kStepsPerMinute);
    const std::string zip("PK\3\4\x14\0\0\0", 8);
    const struct {
        const char *Name;
        std::vector<std::string> Args;
        std::string Input;
        int Status;
        std::string Err; // the whole of standard error
    } cases[] = {
        {"a 2018 minute without --year",
         {},
         GeneratedMinute(0),
         kReplayExitOk,
         "dcf77-replay: note: the minutes decoded whole give the year 2118, after this program "
         "was built (2019): the signal sends two digits of the year, so a recording made before "
         "then wants --year with the year it was made in (--year 2018 for this one)\n"},
        {"the same with --year", {"--year", "2018"}, GeneratedMinute(0), kReplayExitOk, ""},
        {"a minute through the lock",
         {"--lock"},
         GeneratedMinute(0),
         kReplayExitOk,
         "dcf77-replay: note: the time lock vouched for no minute in 59 s of signal read as DCF77 "
         "(77.5 kHz, Mainflingen, Germany); it needs the minute mark and then a whole minute read "
         "after it (about 2 minutes of clean signal, "
         "more of a noisy one)\n"},
        {"three minutes through the lock", {"--lock"}, threeMinutes.str(), kReplayExitOk, ""},
        {"a sigrok session",
         {"--lock"},
         zip + "more of the archive",
         kReplayExitFailure,
         "dcf77-replay: the input is a sigrok session (.sr, a zip archive), not a capture or a "
         "dump: convert it first with sigrok-cli -i FILE.sr -O vcd -o dump.vcd, then replay "
         "dump.vcd\n"},
        {"a capture that starts with P",
         {},
         "P1\n",
         kReplayExitFailure,
         "dcf77-replay: line 1: tick is not a number\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        std::istringstream in(c.Input);
        std::ostringstream out, err;
        EXPECT_EQ(RunReplayCommand(c.Args, in, out, err, 2019), c.Status);
        EXPECT_EQ(err.str(), c.Err);
    }
}

// With the tick count wrapping in mid-minute the events are the same as without.
TEST(Replay, GeneratedMinuteDecodesAcrossTheTickWrap) {
    const std::vector<std::string> plain = SplitLines(Replay(GeneratedMinute(0), {2018}));
    const std::vector<std::string> wrapped =
        SplitLines(Replay(GeneratedMinute(4294967295u - 30'000), {2018}));
    ExpectDecodedMinute(wrapped);
    EXPECT_EQ(WithoutTicks(wrapped), WithoutTicks(plain));
    ASSERT_GE(wrapped.size(), 62u);
    EXPECT_GT(JsonNumber(wrapped[0], "tick"), JsonNumber(wrapped[61], "tick"));
}

// Every step reports its lines first, and the frame events of the step follow with its tick.
TEST(Replay, LinesOptionReportsEveryStepBeforeItsEvents) {
    const std::string capture = GeneratedMinute(1000);
    const std::vector<std::string> steps = SplitLines(capture);
    const std::vector<std::string> out = SplitLines(Replay(capture, {2018, true}));
    std::size_t step = 0;
    std::string stepTick = "-";
    std::vector<std::string> events;
    for (const std::string &line : out) {
        if (line.find("\"lines\"") != std::string::npos) {
            ASSERT_LT(step, steps.size());
            const std::string want = "{\"tick\":" + steps[step].substr(0, steps[step].find(' ')) +
                                     ",\"lines\":" + steps[step].substr(steps[step].find(' ') + 1) +
                                     "}";
            ASSERT_EQ(line, want);
            stepTick = std::to_string(JsonNumber(line, "tick"));
            ++step;
        } else {
            EXPECT_EQ(std::to_string(JsonNumber(line, "tick")), stepTick);
            events.push_back(line);
        }
    }
    EXPECT_EQ(step, steps.size());
    ExpectDecodedMinute(events);
}

// The real binary, for what only a process shows: its exit status, and output that reaches a
// file before the failing line stops it.
#ifdef DCF77_REPLAY_PATH
struct TProcessResult {
    int exitCode = -1;
    std::string out, err;
};

std::string ReadFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TProcessResult RunReplayBinary(const std::string &arguments, const std::string &input) {
    // Named after the test, since ctest runs the tests side by side.
    const std::string stem =
        testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string inPath = stem + ".in", errPath = stem + ".err";
    std::ofstream(inPath, std::ios::binary) << input;
    const std::string command = std::string("'") + DCF77_REPLAY_PATH + "' " + arguments + " < '" +
                                inPath + "' 2> '" + errPath + "'";
    TProcessResult result;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        result.out.append(chunk, n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadFile(errPath);
    return result;
}

TEST(ReplayBinary, DecodesAGeneratedMinute) {
    const TProcessResult run = RunReplayBinary("--year 2018 -", GeneratedMinute(77));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    ExpectDecodedMinute(SplitLines(run.out));
}

TEST(ReplayBinary, MalformedLineExitsWithStatus2AfterItsOutput) {
    const TProcessResult run = RunReplayBinary("--lines", "100 1\n105 1\n110 16\n115 1\n");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "{\"tick\":100,\"lines\":1}\n{\"tick\":105,\"lines\":1}\n");
    EXPECT_EQ(run.err, "dcf77-replay: line 3: mask above 15\n");
}

// Not read until memory runs out: the first line is already too long for a dump.
TEST(ReplayBinary, ADumpWithoutLineFeedsIsRefusedAtItsFirstLine) {
    const TProcessResult run = RunReplayBinary("--vcd /dev/zero", "");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "dcf77-replay: line 1: longer than 65536 characters: not a line of a "
                       "value-change dump\n");
}
#endif

} // namespace
