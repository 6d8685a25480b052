#include "ServiceOptions.h"

#include "ChronySockSink.h"
#include "NearestOption.h"
#include "ShmSink.h"
#include "StationName.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

const char *const kServiceUsage =
    "Usage: dcf77d --port NAME | --gpio LINE [--active-low] [--bias BIAS] [--debounce-us US]\n"
    "              [--chrony-sock PATH] [--shm UNIT] [--set-clock] [--offset MS] "
    "[--status FILE] [--metrics FILE] [--station S]\n"
    "       dcf77d --replay FILE [--channel NAME] [--chrony-sock PATH] [--shm UNIT] [--offset MS] "
    "[--status FILE] [--metrics FILE] [--station S]";

const char *const kServiceHelp =
    "Reads a DCF77, MSF, WWVB or JJY receiver on a serial port or a GPIO line and feeds its time\n"
    "to the system's time service.\n"
    "\n"
    "  --port NAME         the receiver's port: COM1 to COM10, /dev/ttyUSB0, ...\n"
    "  --gpio LINE         the receiver's GPIO line: CHIP:OFFSET (gpiochip0:17) or its name\n"
    "                      (GPIO17)\n"
    "  --active-low        the line is active (a pulse) while it is low\n"
    "  --bias BIAS         the line's bias: as-is (default), pull-up, pull-down, disabled\n"
    "  --debounce-us US    the kernel ignores levels shorter than US microseconds (0 to 100000)\n"
    "  --replay FILE       play a capture (dcf77-capture) or a logic analyzer's dump (VCD) in\n"
    "                      real time in place of a port; the time sent is the recording's\n"
    "  --channel NAME      with --replay, the dump's channel that carries the receiver's output\n"
    "  --chrony-sock PATH  send chronyd one sample per second to its \"refclock SOCK PATH\"\n"
    "  --shm UNIT          write ntpd's shared-memory segment UNIT (\"server 127.127.28.UNIT\")\n"
    "  --set-clock         step the clock when locked and more than 100 ms off (through the\n"
    "                      clock helper; for machines without a time service)\n"
    "  --offset MS         the receiver's own delay, taken off every sample (-1000 to 1000)\n"
    "  --status FILE       rewrite FILE as a small JSON status once a minute\n"
    "  --metrics FILE      rewrite FILE in the Prometheus text format once a minute\n"
    "  --station S         the station received: dcf77 (default), msf, wwvb, jjy40, jjy60; with\n"
    "                      --replay, the default is the station the capture's note names\n"
    "  -h, --help          print this text\n"
    "  -v, --version       print the version\n"
    "\n"
    "Without a sink it decodes and logs only. Exit status: 0 stopped by SIGTERM, SIGINT or\n"
    "SIGHUP or at the end of a replayed recording, 1 the port could not be opened or vanished (or\n"
    "the recording could not be read to its end), 2 a bad command line, 3 a sink, the status\n"
    "file or the metrics file could not be set up.\n";

namespace {

enum class TOptionKind { Flag, Value };

struct TOptionRule {
    const char *Name;
    TOptionKind Kind;
    const char *Short = nullptr; // the one-letter form, as the other programs take it
};

constexpr TOptionRule kOptions[] = {
    {"--port", TOptionKind::Value},         {"--replay", TOptionKind::Value},
    {"--channel", TOptionKind::Value},      {"--chrony-sock", TOptionKind::Value},
    {"--shm", TOptionKind::Value},          {"--set-clock", TOptionKind::Flag},
    {"--offset", TOptionKind::Value},       {"--status", TOptionKind::Value},
    {"--metrics", TOptionKind::Value},      {"--help", TOptionKind::Flag, "-h"},
    {"--version", TOptionKind::Flag, "-v"}, {"--gpio", TOptionKind::Value},
    {"--active-low", TOptionKind::Flag},    {"--bias", TOptionKind::Value},
    {"--debounce-us", TOptionKind::Value},  {"--station", TOptionKind::Value},
};

constexpr const char *kBiasNames[] = {"as-is", "pull-up", "pull-down", "disabled"};
constexpr unsigned kMaxDebounceUs = 100'000;

const TOptionRule *FindOption(const std::string &name) {
    for (const TOptionRule &rule : kOptions)
        if (name == rule.Name || (rule.Short && name == rule.Short)) return &rule;
    return nullptr;
}

template <typename T> std::optional<T> ParseNumber(const std::string &text) {
    T value{};
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc{} || result.ptr != end) return std::nullopt;
    return value;
}

// The option's value taken into the options, or what is wrong with it.
std::string Apply(TServiceOptions &options, const std::string &name, const std::string &value) {
    if (name == "--help")
        options.Help = true;
    else if (name == "--version")
        options.Version = true;
    else if (name == "--set-clock")
        options.SetClock = true;
    else if (name == "--active-low")
        options.ActiveLow = true;
    else if (name == "--gpio") {
        if (value.empty()) return "--gpio: the line is empty";
        options.Gpio = value;
    } else if (name == "--bias") {
        if (std::find(std::begin(kBiasNames), std::end(kBiasNames), value) == std::end(kBiasNames))
            return "--bias: the bias must be as-is, pull-up, pull-down or disabled, not \"" +
                   value + "\"";
        options.Bias = value;
    } else if (name == "--debounce-us") {
        const std::optional<unsigned> us = ParseNumber<unsigned>(value);
        if (!us || *us > kMaxDebounceUs)
            return "--debounce-us: the period must be a whole number of microseconds from 0 to " +
                   std::to_string(kMaxDebounceUs) + ", not \"" + value + "\"";
        options.DebounceUs = *us;
    } else if (name == "--port") {
        if (value.empty()) return "--port: the port name is empty";
        options.Port = value;
    } else if (name == "--replay") {
        if (value.empty()) return "--replay: the file name is empty";
        options.ReplayFile = value;
    } else if (name == "--channel") {
        if (value.empty()) return "--channel: the channel's name is empty";
        options.ReplayChannel = value;
    } else if (name == "--chrony-sock") {
        if (value.empty()) return "--chrony-sock: the path is empty";
        if (value.size() > MaxUnixSocketPath())
            return "--chrony-sock: the path is longer than a socket's " +
                   std::to_string(MaxUnixSocketPath()) + " characters";
        options.ChronySocket = value;
    } else if (name == "--shm") {
        const std::optional<int> unit = ParseNumber<int>(value);
        if (!unit || *unit < 0 || *unit > kShmMaxUnit)
            return "--shm: the unit must be a whole number from 0 to " +
                   std::to_string(kShmMaxUnit) + ", not \"" + value + "\"";
        options.ShmUnit = unit;
    } else if (name == "--offset") {
        const std::optional<double> ms = ParseNumber<double>(value);
        if (!ms || !std::isfinite(*ms) || std::fabs(*ms) > 1000)
            return "--offset: the delay must be a number of milliseconds from -1000 to 1000, "
                   "not \"" +
                   value + "\"";
        options.ReceiverDelayMs = *ms;
    } else if (name == "--status") {
        if (value.empty()) return "--status: the file name is empty";
        options.StatusFile = value;
    } else if (name == "--station") {
        const TStationNameResult station = ParseStationName(value);
        if (!station.Station) return "--station: " + station.Error;
        options.Station = *station.Station;
        options.StationGiven = true;
    } else if (name == "--metrics") {
        if (value.empty()) return "--metrics: the file name is empty";
        options.MetricsFile = value;
    }
    return {};
}

} // namespace

TServiceOptionsResult ParseServiceOptions(const std::vector<std::string> &args) {
    TServiceOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const TOptionRule *rule = arg.rfind("-", 0) == 0 ? FindOption(name) : nullptr;
        if (!rule && arg.rfind("-", 0) == 0) {
            std::vector<std::string_view> names;
            for (const TOptionRule &known : kOptions)
                names.push_back(known.Name);
            return {std::nullopt, UnknownOptionText(arg, names)};
        }
        if (!rule)
            return {std::nullopt, "unexpected argument " + arg + " (the port goes with --port)"};
        const std::string canonical = rule->Name;
        std::string value;
        if (rule->Kind == TOptionKind::Flag) {
            if (equals != std::string::npos) return {std::nullopt, canonical + " takes no value"};
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return {std::nullopt, canonical + " needs a value"};
        }
        if (std::string error = Apply(options, canonical, value); !error.empty())
            return {std::nullopt, error};
    }
    if (!options.Help && !options.Version) {
        const int receivers =
            (options.Port.empty() ? 0 : 1) + (options.Gpio ? 1 : 0) + (options.ReplayFile ? 1 : 0);
        if (receivers == 0) return {std::nullopt, "--port, --gpio or --replay is required"};
        if (options.ReplayFile && receivers > 1)
            return {std::nullopt, "--replay plays a recording in place of a port or a line: not "
                                  "with --port or --gpio"};
        if (receivers > 1)
            return {std::nullopt, "--gpio: a receiver on --port already; give one of the two"};
        const bool lineOptions = options.ActiveLow || options.Bias != "as-is" || options.DebounceUs;
        if (lineOptions && !options.Gpio)
            return {std::nullopt, "--active-low, --bias and --debounce-us are for a --gpio line"};
        if (!options.ReplayChannel.empty() && !options.ReplayFile)
            return {std::nullopt, "--channel names a dump's channel: only with --replay"};
        if (options.ReplayFile && options.SetClock)
            return {std::nullopt, "--set-clock cannot be used with --replay: it would set the "
                                  "clock to the recording's time"};
    }
    if (options.MetricsFile && options.MetricsFile == options.StatusFile)
        return {std::nullopt, "--metrics: " + *options.MetricsFile + " is already the status file"};
    return {options, {}};
}
