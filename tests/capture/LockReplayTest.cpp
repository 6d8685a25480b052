// dcf77-replay --lock: a generated capture through the time lock, its JSON lines and its errors.

#include "Dcf77Signal.h"
#include "ReplayCommand.h"
#include "StationSignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;

// 2026-12-15 09:54:40 UTC; the tick count wraps 150 s into the capture.
const std::int64_t kStartMs =
    sys_time<milliseconds>(sys_days{2026y / December / 15d} + 9h + 54min + 40s)
        .time_since_epoch()
        .count();
constexpr std::uint32_t kStartTick = 4294967295u - 150000u;

std::string Capture(double minutes) {
    std::ostringstream capture;
    WriteCapture(capture, TDcf77Signal(), kStartMs, kStartTick, 5.0,
                 static_cast<std::size_t>(minutes * 12000));
    return capture.str();
}

struct TResult {
    int Status;
    std::vector<std::string> Lines;
    std::string Err;
};

TResult Replay(const std::vector<std::string> &args, const std::string &input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    TResult result;
    result.Status = RunReplayCommand(args, in, out, err, 2026);
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        result.Lines.push_back(line);
    result.Err = err.str();
    return result;
}

// The line without its tick, and the tick.
std::pair<std::string, double> SplitTick(const std::string &line) {
    const std::size_t comma = line.find(',');
    return {line.substr(comma), std::stod(line.substr(8, comma - 8))};
}

TEST(LockReplay, PrintsEachMinuteAtItsSecondZeroWithTheTickWrapped) {
    const TResult r = Replay({"--lock", "--year", "2026"}, Capture(4.5));
    ASSERT_EQ(r.Status, 0) << r.Err;
    // 09:54:59 is the first minute mark; the minute after it, read whole, is 09:56.
    ASSERT_EQ(r.Lines.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const auto [rest, tick] = SplitTick(r.Lines[i]);
        const std::string minute = std::to_string(56 + i);
        EXPECT_EQ(rest, ",\"utc\":\"2026-12-15T09:" + minute +
                            ":00Z\",\"local\":\"2026-12-15T10:" + minute +
                            ":00+01:00\",\"zone\":\"CET\",\"state\":\"locked\",\"quality\":1.0,"
                            "\"call\":false,\"dst_announced\":false,\"leap_announced\":false}");
        const double trueTick = std::fmod(kStartTick + 80000.0 + 60000.0 * i, 4294967296.0);
        // Steps on whole milliseconds, one of them on every edge: with the phase fixed, the
        // estimate lies half a step before the edge.
        EXPECT_NEAR(tick, trueTick - 2.5, 0.1) << r.Lines[i];
    }
}

// Another station's signal as a capture: a step every 5 ms from kStartMs, ticks from kStartTick.
std::string StationCapture(TStationId id, double minutes) {
    const TStationSignal station(id);
    std::ostringstream capture;
    const auto steps = static_cast<std::int64_t>(minutes * 12000);
    for (std::int64_t k = 0; k < steps; ++k)
        capture << static_cast<std::uint32_t>(kStartTick + static_cast<std::uint32_t>(k * 5)) << ' '
                << static_cast<int>(station.MaskAtUnixMs(kStartMs + k * 5)) << '\n';
    return capture.str();
}

TEST(LockReplay, AnotherStationsMinutesAreInItsTimeScale) {
    struct TCase {
        const char *Station;
        TStationId Id;
        const char *LocalSuffix, *Zone;
    };
    const TCase cases[] = {{"wwvb", TStationId::Wwvb, "Z\",\"local\":\"2026-12-15T09:5", "UTC"},
                           {"msf", TStationId::Msf, "Z\",\"local\":\"2026-12-15T09:5", "GMT"},
                           {"jjy60", TStationId::Jjy60, "Z\",\"local\":\"2026-12-15T18:5", "JST"}};
    for (const TCase &c : cases) {
        const TResult r = Replay({"--lock", "--station", c.Station}, StationCapture(c.Id, 5));
        ASSERT_EQ(r.Status, 0) << c.Station << ": " << r.Err;
        ASSERT_GE(r.Lines.size(), 2u) << c.Station;
        // Every line is a minute of the capture, named in the station's zone, one a minute.
        for (std::size_t i = 0; i < r.Lines.size(); ++i) {
            const std::string &line = r.Lines[i];
            EXPECT_NE(line.find(c.LocalSuffix), std::string::npos) << c.Station << ": " << line;
            EXPECT_NE(line.find(std::string("\"zone\":\"") + c.Zone + "\""), std::string::npos)
                << c.Station << ": " << line;
        }
        const std::string last = r.Lines.back();
        EXPECT_NE(last.find("\"utc\":\"2026-12-15T09:59:00Z\""), std::string::npos)
            << c.Station << ": " << last;
        // DUT1 where the station sends it (the generator's +0.0), never where it does not.
        const bool sendsDut1 = c.Id != TStationId::Jjy60;
        EXPECT_EQ(last.find("\"dut1\":0.0}") != std::string::npos, sendsDut1)
            << c.Station << ": " << last;
    }
}

// The station a capture's note names is the lock's unless --station says otherwise, which wins and
// is told; a capture without a note is DCF77's, and a note that names no station stops the replay
// before anything is read.
TEST(LockReplay, TheCapturesStationNoteChoosesTheStation) {
    const std::string wwvb = StationCapture(TStationId::Wwvb, 5);
    const std::string header = "# dcf77-capture 1.0.0\n# port: /dev/ttyUSB0\n";
    struct TCase {
        const char *Name;
        std::vector<std::string> Args;
        std::string Input;
        int Status;
        const char *Zone; // of every minute printed; nullptr: none printed
        std::string Err;  // a piece of standard error, or "" for none at all
    };
    const TCase cases[] = {
        {"the note", {"--lock"}, header + "# station: wwvb\n" + wwvb, 0, "UTC", ""},
        {"the note in capitals", {"--lock"}, "# station: WWVB\n" + wwvb, 0, "UTC", ""},
        {"the note and the same --station",
         {"--lock", "--station", "wwvb"},
         "# station: wwvb\n" + wwvb,
         0,
         "UTC",
         ""},
        // Read as DCF77's, WWVB's signal gives no minute, and the note says so.
        {"no note",
         {"--lock"},
         header + wwvb,
         0,
         nullptr,
         "vouched for no minute in 299 s of signal read as DCF77 (77.5 kHz, Mainflingen, "
         "Germany)"},
        {"a note below the first step is a comment",
         {"--lock"},
         wwvb + "# station: msf\n",
         0,
         nullptr,
         "read as DCF77"},
        {"--station against the note",
         {"--lock", "--station", "msf"},
         header + "# station: wwvb\n" + wwvb,
         0,
         nullptr,
         "dcf77-replay: note: the capture's note (line 3) says it holds wwvb; it is read as msf, "
         "as --station asks\n"},
        {"a misspelt note",
         {"--lock"},
         header + "# station: wwbv\n" + wwvb,
         2,
         nullptr,
         "dcf77-replay: line 3: the capture's station note: no station \"wwbv\" (did you mean "
         "wwvb?): dcf77, msf, wwvb, jjy40 or jjy60\n"},
        {"two notes that differ",
         {"--lock"},
         "# station: wwvb\n# station: jjy60\n" + wwvb,
         2,
         nullptr,
         "dcf77-replay: line 2: the capture's station note says jjy60, but line 1 said wwvb"},
        // The exact decoder is DCF77's alone: it says where the capture's station is read.
        {"the note without --lock",
         {},
         "# station: wwvb\n" + wwvb.substr(0, wwvb.find('\n', 2000) + 1),
         0,
         nullptr,
         "dcf77-replay: note: the capture's note (line 1) says it holds wwvb: the exact decoder "
         "reads DCF77 only; the time lock reads the station of the note: dcf77-replay --lock\n"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TResult r = Replay(c.Args, c.Input);
        EXPECT_EQ(r.Status, c.Status) << r.Err;
        if (c.Zone) {
            ASSERT_GE(r.Lines.size(), 2u) << r.Err;
            for (const std::string &line : r.Lines)
                EXPECT_NE(line.find(std::string("\"zone\":\"") + c.Zone + "\""), std::string::npos)
                    << line;
        } else if (!c.Args.empty()) {
            EXPECT_TRUE(r.Lines.empty()) << r.Lines.front();
        }
        if (c.Err.empty())
            EXPECT_EQ(r.Err, "");
        else
            EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
    }
}

TEST(LockReplay, ErrorsAreThoseOfThePlainReplay) {
    std::string capture = Capture(2.5);
    capture += "12 x\n";
    const TResult malformed = Replay({"--lock"}, capture);
    EXPECT_EQ(malformed.Status, 2);
    EXPECT_EQ(malformed.Err, "dcf77-replay: line 30001: mask is not a number\n");
    EXPECT_EQ(malformed.Lines.size(), 2u); // the minutes before the fault stand

    const TResult withLines = Replay({"--lock", "--lines"}, "");
    EXPECT_EQ(withLines.Status, 2);
    EXPECT_NE(withLines.Err.find("--lines cannot be used with --lock"), std::string::npos);

    const TResult missing = Replay({"--lock", "/nonexistent/capture.txt"}, "");
    EXPECT_EQ(missing.Status, 2);
    EXPECT_EQ(missing.Err,
              "dcf77-replay: cannot open /nonexistent/capture.txt: No such file or directory\n");
}

} // namespace
