#pragma once

// dcf77d's command line.

#include "StationTable.h"

#include <optional>
#include <string>
#include <vector>

constexpr int kServiceExitOk = 0;        // stopped by SIGTERM, SIGINT or SIGHUP
constexpr int kServiceExitPortError = 1; // the port could not be opened, or it vanished; or the
                                         // recording (--replay) could not be read to its end
constexpr int kServiceExitUsage = 2;     // a bad command line
constexpr int kServiceExitSinkError = 3; // a sink or the status file could not be set up

struct TServiceOptions {
    std::string Port;
    // A receiver on a GPIO line instead ("gpiochip0:17", "GPIO17"), and how the line is
    // requested: active-low, its bias ("as-is", "pull-up", "pull-down", "disabled") and the
    // kernel's debounce period.
    std::optional<std::string> Gpio;
    bool ActiveLow = false;
    std::string Bias = "as-is";
    unsigned DebounceUs = 0;
    // --replay: a capture or a logic analyzer's dump played in place of a port.
    std::optional<std::string> ReplayFile;
    // --channel: the dump's channel that carries the receiver's output (empty: the only one
    // whose level changes).
    std::string ReplayChannel;
    std::optional<std::string> ChronySocket;
    std::optional<int> ShmUnit;
    bool SetClock = false;
    double ReceiverDelayMs = 0;
    TStationId Station = TStationId::Dcf77; // the station whose signal the lock reads
    bool StationGiven = false; // --station, which wins over a replayed capture's own note
    std::optional<std::string> StatusFile;
    std::optional<std::string> MetricsFile;
    bool Help = false;
    bool Version = false;
};

struct TServiceOptionsResult {
    std::optional<TServiceOptions> Options;
    std::string Error; // what is wrong with the command line, when Options is empty
};

// args without the program's name. "--name value" and "--name=value" are both taken.
TServiceOptionsResult ParseServiceOptions(const std::vector<std::string> &args);

extern const char *const kServiceUsage;
extern const char *const kServiceHelp;
