#pragma once

// dcf77-capture: records what a receiver really does on a port, one polling step per line in the
// capture format that dcf77-replay reads ("<tick> <mask>"), so that it can be replayed, kept as
// a test case or sent with a report.

#include "GpioLine.h"
#include "StationTable.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

constexpr int kCaptureExitOk = 0;
constexpr int kCaptureExitPortError = 1; // the port could not be opened or stopped answering
constexpr int kCaptureExitUsage = 2;
constexpr int kCaptureExitOutputError = 3; // the capture could not be written (full, reader gone)

struct TCaptureOptions {
    std::string Port;           // as the decoder takes it: "COM1", "/dev/ttyUSB0", "GPIO17", ...
    TGpioOptions Gpio;          // how a GPIO line is requested
    std::optional<int> Seconds; // stop after this long; without it, at SIGINT, SIGTERM or SIGHUP
    int IntervalMs = 5;         // the decoder's polling interval
    // The station received; the simulated receiver plays its signal.
    TStationId Station = TStationId::Dcf77;
    // Lines written before the first step once the port is open, each with its line feed added
    // (the capture's notes: "# station: wwvb").
    std::vector<std::string> Notes;
};

// Opens the port with the program's own serial component, holds RTS and DTR active, writes the
// notes, then one line per step to out until the time is up or SIGINT, SIGTERM or SIGHUP arrives;
// then drops DTR and RTS and closes the port. Errors go to err as the component words them. Every
// write to out is checked: one that fails (a full disk, a reader that has gone, SIGPIPE being
// ignored meanwhile) ends the capture through the same release, with its reason. Needs a Qt core
// application; returns the exit code.
int RunLineCapture(const TCaptureOptions &options, std::ostream &out, std::ostream &err);
