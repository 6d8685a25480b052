#include "ReplayCommand.h"

#include "BuildInfo.h"
#include "CaptureFormat.h"
#include "LockReplay.h"
#include "NearestOption.h"
#include "StationName.h"
#include "VcdDump.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <string_view>

namespace {

constexpr std::string_view kProgram = "dcf77-replay";
constexpr std::string_view kUsage =
    "Usage: dcf77-replay [--year YYYY] [--lines] [DUMP OPTIONS] [FILE]\n"
    "       dcf77-replay --lock [--station S] [--year YYYY] [DUMP OPTIONS] [FILE]\n"
    "Dump options: [--vcd] [--channel NAME] [--step MS]\n";
constexpr std::string_view kHelp = R"(
Replays a capture of serial-port modem lines through the DCF77 decoder and prints its events.

Input: FILE, or standard input when FILE is missing or "-". One polling step per line:
  <tick> <mask>
<tick> is the millisecond tick count of the step, 0 to 4294967295; it may wrap from
4294967295 to 0 between steps. <mask> is what all four line reads of the step return,
0 to 15: CTS 1, DSR 2, DCD 4, RI 8. Blank lines and lines starting with # are skipped.

A value-change dump (VCD) of a logic analyzer is replayed too: an input that begins with
"$" is taken for one, or any input with --vcd. One single-bit channel is the receiver's
output, active high; its level is sampled every 5 ms (--step) from its first value to the
dump's last time and put on CTS, and the tick of each step is its time in the dump, in ms.

Output: one JSON object per line, in the order the decoder raises its events. Every frame
event (Status 1 new bit, 2 complete frame, 3 frame lost) gives
  {"tick":T,"RestLevel":r,"Status":s,"DataNbr":n,
   "Datas":[[PulseWidth,Valid,Value], ... 60 entries],"Time":{...}}
where Time is the decoder's time record with every field under its own name.

With --lock the capture goes through the noise-tolerant time lock instead, which prints
one line per minute whose time it vouches for, at that minute's second 0:
  {"tick":T,"utc":"2026-12-15T09:57:00Z","local":"2026-12-15T10:57:00+01:00",
   "zone":"CET","state":"locked","quality":0.97,"call":false,
   "dst_announced":false,"leap_announced":false}
where tick is its estimate of the start of second 0 in the capture's tick count (with
fractions), state is "locked" or "holdover" (carried over unreadable minutes), quality the
share of the last five minutes' pulses the lock could read (excellent from 0.9, usable from
0.6, the lock carrying the time from 0.3), and the flags bits 15, 16 and 19.
With --station, or a capture whose "# station: S" note (dcf77-capture --station) names
another station, the lock reads that station's signal; local and zone are then in its
time scale (GMT/BST, UTC, JST), and the flags the station's announcements (MSF 53B; WWVB's
daylight bits and bit 56; JJY's LS1), with MSF's and WWVB's dut1. A --station that is not the
note's wins, and a note says so.

Options:
  --year YYYY  decoded years lie within the hundred years from YYYY (default: the year
               this program was built, as in the monitor); give the year a capture was
               made in to replay one older than that; with --lock, dates are read within
               50 years of it
  --lines      also print {"tick":T,"lines":mask} for every step, before its frame events
  --lock       replay through the time lock (not with --lines)
  --station S  the station the lock reads: dcf77, msf, wwvb, jjy40 or jjy60 (default:
               the one the capture's note names, else dcf77; only with --lock)
  --vcd        the input is a value-change dump, whatever it begins with
  --channel NAME
               the dump's channel that carries the receiver's output (default: the
               only single-bit channel whose level changes)
  --step MS    sample the dump's channel every MS milliseconds, 1 to 1000 (default 5)
  --help       print this text
  --version    print the program's version

Exit status: 0 when the whole input was replayed; 2 for a bad option, an input that cannot
be read, or a malformed line, which is reported as "line N: ..." on standard error after
everything printed for the lines before it. A dump is read whole before anything is
replayed, so a malformed dump prints nothing but its error.
)";

// Years stay four digits: the highest placed year is the first year plus 99. A year below 1900
// is a two-digit year meant as a full one ("--year 12"), which would place 2012 in the year 12.
constexpr int kMinYear = 1900;
constexpr int kMaxYear = 9900;

struct TReplayCommandLine {
    TReplayOptions Options;
    std::string File; // empty or "-": standard input
    bool Help = false;
    bool Version = false;
    bool Lock = false;
    std::optional<TStationId> Station; // --station
    bool Vcd = false;                  // --vcd
    bool DumpOption = false;           // --channel or --step, which only a dump takes
    bool YearGiven = false;            // --year
    TVcdOptions Dump;
};

std::optional<int> ParseYear(std::string_view text) {
    int year = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), year);
    if (ec != std::errc{} || ptr != text.data() + text.size() || year < kMinYear || year > kMaxYear)
        return std::nullopt;
    return year;
}

std::optional<double> ParseStep(std::string_view text) {
    double step = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), step);
    if (ec != std::errc{} || ptr != text.data() + text.size() || !(step >= kMinVcdStepMs) ||
        step > kMaxVcdStepMs)
        return std::nullopt;
    return step;
}

// The value of an option given as "--name VALUE" or "--name=VALUE"; false when it is missing.
bool OptionValue(const std::vector<std::string> &args, std::size_t &i, std::string_view &value) {
    const std::string_view arg = args[i];
    if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
        return true;
    }
    if (i + 1 >= args.size()) return false;
    value = args[++i];
    return true;
}

bool IsOption(std::string_view arg, std::string_view name) {
    return arg == name ||
           (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

// Fills the command line from the arguments; returns what is wrong with them, if anything.
std::optional<std::string> ParseArgs(const std::vector<std::string> &args,
                                     TReplayCommandLine &command) {
    bool haveFile = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            command.Help = true;
        } else if (arg == "--version" || arg == "-v") {
            command.Version = true;
        } else if (arg == "--lines") {
            command.Options.Lines = true;
        } else if (arg == "--lock") {
            command.Lock = true;
        } else if (arg == "--vcd") {
            command.Vcd = true;
        } else if (IsOption(arg, "--channel")) {
            std::string_view value;
            if (!OptionValue(args, i, value) || value.empty())
                return "--channel needs the name of a channel";
            command.Dump.Channel = value;
            command.DumpOption = true;
        } else if (IsOption(arg, "--step")) {
            std::string_view value;
            if (!OptionValue(args, i, value)) return "--step needs a step in milliseconds";
            const std::optional<double> step = ParseStep(value);
            if (!step)
                return "--step wants milliseconds from 1 to 1000, not \"" + std::string(value) +
                       "\"";
            command.Dump.StepMs = *step;
            command.DumpOption = true;
        } else if (IsOption(arg, "--station")) {
            std::string_view value;
            if (!OptionValue(args, i, value)) return "--station needs a station";
            const TStationNameResult station = ParseStationName(value);
            if (!station.Station) return "--station: " + station.Error;
            command.Station = station.Station;
        } else if (IsOption(arg, "--year")) {
            std::string_view value;
            if (!OptionValue(args, i, value)) return "--year needs a year";
            const std::optional<int> year = ParseYear(value);
            if (!year)
                return "--year wants a year from 1900 to 9900 in full (2012, not 12), not \"" +
                       std::string(value) + "\"";
            command.Options.FirstYear = *year;
            command.YearGiven = true;
        } else if (arg.size() > 1 && arg.front() == '-') {
            return UnknownOptionText(arg, {"--year", "--lines", "--lock", "--vcd", "--channel",
                                           "--step", "--station", "--help", "--version"});
        } else if (haveFile) {
            return "only one FILE can be replayed";
        } else {
            command.File = arg;
            haveFile = true;
        }
    }
    if (command.Lock && command.Options.Lines) return "--lines cannot be used with --lock";
    if (command.Station && !command.Lock)
        return "--station chooses the station of the time lock: it goes with --lock";
    return std::nullopt;
}

// The message for a file that cannot be replayed, or nothing when it opened.
std::optional<std::string> OpenInput(const std::string &path, std::ifstream &file) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return "cannot read " + path + ": is a directory";
    errno = 0;
    file.open(path, std::ios::binary);
    if (file) return std::nullopt;
    return "cannot open " + path + ": " + (errno != 0 ? std::strerror(errno) : "open failed");
}

// A sigrok session file (.sr) is a zip archive, which begins "PK\3\4". Looked at without taking
// the bytes from the input, which is replayed as it is when it is not one.
bool LooksLikeSigrokSession(std::istream &in) {
    constexpr std::string_view kZipStart("PK\3\4", 4);
    std::streambuf &buffer = *in.rdbuf();
    std::size_t taken = 0;
    bool same = true;
    for (; taken < kZipStart.size() && same; ++taken) {
        const int c = buffer.sbumpc();
        same = c == static_cast<unsigned char>(kZipStart[taken]);
        if (c == std::char_traits<char>::eof()) break;
    }
    for (std::size_t i = 0; i < taken; ++i)
        buffer.sungetc();
    return same && taken == kZipStart.size();
}

void PrintError(std::ostream &err, const TReplayError &error) {
    err << kProgram << ": ";
    if (error.Line != 0) err << "line " << error.Line << ": ";
    err << error.What << "\n";
}

// The notes that tell a user why a replay that worked gave nothing, or the wrong century.
void PrintNotes(std::ostream &err, const TReplayCommandLine &command, const TReplayTally &tally,
                bool yearGiven) {
    const TStationChoice &station = tally.Station;
    if (command.Lock && !station.Clash().empty())
        err << kProgram << ": note: " << station.Clash() << "\n";
    if (!command.Lock && station.Noted && *station.Noted != TStationId::Dcf77) {
        const std::string name(StationTable(*station.Noted).Name);
        err << kProgram << ": note: the capture's note (line " << station.NoteLine
            << ") says it holds " << name
            << ": the exact decoder reads DCF77 only; the time lock reads the station of the "
               "note: dcf77-replay --lock\n";
    }
    if (command.Lock && tally.LockMinutes == 0) {
        err << kProgram << ": note: the time lock vouched for no minute in "
            << static_cast<long long>(tally.SpanMs / 1000) << " s of signal read as "
            << StationTable(station.Station).Title
            << "; it needs the minute mark and then a whole minute read after it "
               "(about 2 minutes of clean signal, more of a noisy one)\n";
    }
    const std::optional<int> year = tally.UsualYear();
    if (!command.Lock && !yearGiven && year && *year > command.Options.FirstYear + 1) {
        err << kProgram << ": note: the minutes decoded whole give the year " << *year
            << ", after this program was built (" << command.Options.FirstYear
            << "): the signal sends two digits of the year, so a recording made before then "
               "wants --year with the year it was made in (--year "
            << *year - 100 << " for this one)\n";
    }
}

} // namespace

int RunReplayCommand(const std::vector<std::string> &args, std::istream &in, std::ostream &out,
                     std::ostream &err, int buildYear) {
    TReplayCommandLine command;
    command.Options.FirstYear = buildYear;
    if (const std::optional<std::string> problem = ParseArgs(args, command)) {
        err << kProgram << ": " << *problem << "\n"
            << kUsage << "Try 'dcf77-replay --help' for the input and output formats.\n";
        return kReplayExitFailure;
    }
    if (command.Help) {
        out << kUsage << kHelp;
        return kReplayExitOk;
    }
    if (command.Version) {
        out << kProgram << " " << kProgramVersion << "\n";
        return kReplayExitOk;
    }

    std::ifstream file;
    if (!command.File.empty() && command.File != "-") {
        if (const std::optional<std::string> problem = OpenInput(command.File, file)) {
            err << kProgram << ": " << *problem << "\n";
            return kReplayExitFailure;
        }
    }
    std::istream &input = file.is_open() ? static_cast<std::istream &>(file) : in;
    if (LooksLikeSigrokSession(input)) {
        const std::string name =
            command.File.empty() || command.File == "-" ? "FILE.sr" : command.File;
        err << kProgram << ": the input is a sigrok session (.sr, a zip archive), not a capture "
            << "or a dump: convert it first with sigrok-cli -i " << name
            << " -O vcd -o dump.vcd, then replay dump.vcd\n";
        return kReplayExitFailure;
    }

    TReplayTally tally;
    command.Options.Tally = &tally;
    std::optional<TReplayError> error;
    if (command.Vcd || LooksLikeVcd(input)) {
        TVcdSteps dump;
        error = ReadVcdSteps(input, command.Dump, dump);
        if (error && error->CutOff)
            error->What =
                "the dump is cut off here (" + error->What + "): replayed what came before it";
        if ((!error || error->CutOff) && command.Lock)
            ReplayStepsThroughLock(dump, out, command.Options.FirstYear, command.Station, &tally);
        else if (!error || error->CutOff)
            ReplaySteps(dump, out, command.Options);
    } else if (command.DumpOption) {
        err << kProgram
            << ": --channel and --step apply to a value-change dump, and the input does not "
               "begin with \"$\" as a dump does (--vcd takes it for one all the same)\n";
        return kReplayExitFailure;
    } else {
        error = command.Lock ? ReplayCaptureThroughLock(input, out, command.Options.FirstYear,
                                                        command.Station, &tally)
                             : ReplayCapture(input, out, command.Options);
    }
    // Notes for what was replayed in full, or up to where a dump was cut off; a malformed line
    // is the one thing to say otherwise.
    if (!error || error->CutOff) PrintNotes(err, command, tally, command.YearGiven);
    if (error) {
        PrintError(err, *error);
        return kReplayExitFailure;
    }
    if (!out.flush()) {
        err << kProgram << ": cannot write the output\n";
        return kReplayExitFailure;
    }
    return kReplayExitOk;
}
