#include "SetClockCommand.h"

#include "BuildInfo.h"
#include "NearestOption.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::string_view kUsage = "Usage: dcf77-setclock [--dry-run] UTC MONOTONIC\n";

std::string HelpText(int firstYear) {
    const std::string from = std::to_string(firstYear), to = std::to_string(firstYear + 99);
    return std::string(kUsage) + R"(
Sets the computer's clock for the DCF77 programs, which never hold the right to set it
themselves. Only this small program carries that right (the capability cap_sys_time), and only
the members of the group dcf77-clock may run it.

  UTC            the time to set, in seconds since 1970-01-01 00:00 UTC, with up to nine
                 decimals
  MONOTONIC      the CLOCK_MONOTONIC time, in seconds with up to nine decimals, at which
                 UTC was true; the time elapsed since then is added at the moment the clock
                 is set
  --dry-run      set nothing: print the time it would set, at the moment it would set it
  -h, --help     print this text
  -v, --version  print the version

A UTC time outside the years )" +
           from + " to " + to + R"( (the hundred years from this program's build), and a
MONOTONIC time in the future or more than 5 seconds old, are refused. Nothing is read from the
environment.

Exit status: 0 the clock was set (with --dry-run: would have been); 2 bad input, nothing set;
3 no right to set the clock (this file lacks cap_sys_time); 4 the system refused the time.
A refusal is one line on standard error.
)";
}

TSetClockOutput Refusal(int exit, const std::string &why) {
    return {exit, {}, std::string(kClockHelperName) + ": clock not set: " + why + "\n"};
}

TSetClockOutput BadInput(const std::string &why) {
    return Refusal(SetClockBadInput, why);
}

// An argument as the refusal shows it: whatever the caller passed stays on one short line.
std::string Shown(std::string_view arg) {
    constexpr std::size_t kMaxShown = 40;
    std::string shown;
    for (char c : arg.substr(0, kMaxShown))
        shown += (c >= ' ' && c <= '~') ? c : '?';
    return arg.size() > kMaxShown ? shown + "..." : shown;
}

std::string Decimal(std::int64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(ns) / kNsPerSecond);
    return text;
}

std::string ErrorText(int error, const std::string &programPath, TSetClockSystem &system) {
    if (error == EPERM)
        return "no right to set it - " +
               GrantClockRightAdvice(programPath, system.FileRights(programPath));
    if (error == EINVAL) return "the system refused the time as out of range";
    return std::strerror(error);
}

} // namespace

TSetClockOutput RunSetClock(const std::vector<std::string_view> &args, TSetClockSystem &system,
                            int firstYear, const std::string &programPath) {
    bool dryRun = false;
    std::vector<std::string_view> values;
    for (std::string_view arg : args) {
        if (arg == "--help" || arg == "-h") return {SetClockDone, HelpText(firstYear), {}};
        if (arg == "--version" || arg == "-v")
            return {SetClockDone, std::string(kClockHelperName) + " " + kProgramVersion + "\n", {}};
        if (arg == "--dry-run")
            dryRun = true;
        else if (arg.size() > 1 && arg.front() == '-') {
            const std::vector<std::string_view> known{"--dry-run", "--help", "--version"};
            return BadInput(UnknownOptionText(Shown(arg), known) +
                            (NearestOption(arg, known) ? "" : " (see dcf77-setclock --help)"));
        } else
            values.push_back(arg);
    }
    if (values.size() != 2)
        return BadInput("wants two arguments, UTC and MONOTONIC (see dcf77-setclock --help)");
    const std::optional<std::int64_t> unixNs = ParseSeconds(values[0]);
    if (!unixNs)
        return BadInput("malformed UTC time \"" + Shown(values[0]) +
                        "\": wants seconds since 1970 with up to nine decimals");
    const std::optional<std::int64_t> referenceNs = ParseSeconds(values[1]);
    if (!referenceNs)
        return BadInput("malformed MONOTONIC time \"" + Shown(values[1]) +
                        "\": wants seconds with up to nine decimals");
    const TAcceptedRange range = AcceptedRange(firstYear);
    if (*unixNs < range.FromNs || *unixNs >= range.ToNs)
        return BadInput("the time " + FormatUtc(*unixNs) + " lies outside the years " +
                        std::to_string(firstYear) + " to " + std::to_string(firstYear + 99));

    // Read as late as possible: from here to the setting only arithmetic happens.
    const std::int64_t nowNs = system.MonotonicNs();
    if (*referenceNs > nowNs)
        return BadInput("the MONOTONIC time " + FormatSeconds(*referenceNs) + " lies " +
                        Decimal(*referenceNs - nowNs) + " s in the future");
    if (nowNs - *referenceNs > kMaxRequestAgeNs)
        return BadInput("the request is " + Decimal(nowNs - *referenceNs) + " s old (at most " +
                        Decimal(kMaxRequestAgeNs) + " s)");
    // The instant set is the one asked for plus the request's age: checked again, so that a
    // request for the last instant of the range is not carried past it.
    const std::int64_t targetNs = *unixNs + (nowNs - *referenceNs);
    if (targetNs >= range.ToNs)
        return BadInput("the time " + FormatUtc(targetNs) + " (" + FormatUtc(*unixNs) + " plus " +
                        Decimal(nowNs - *referenceNs) + " s since it was true) lies outside the " +
                        "years " + std::to_string(firstYear) + " to " +
                        std::to_string(firstYear + 99));

    if (dryRun)
        return {SetClockDone,
                std::string(kClockHelperName) + ": would set the clock to " + FormatUtc(targetNs) +
                    " (" + FormatSeconds(targetNs) + ") at monotonic time " + FormatSeconds(nowNs) +
                    "\n",
                {}};
    if (const int error = system.SetRealtimeNs(targetNs); error != 0)
        return Refusal(error == EPERM ? SetClockNoRight : SetClockRefused,
                       ErrorText(error, programPath, system));
    return {SetClockDone, {}, {}};
}
