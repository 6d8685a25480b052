#pragma once

// The dcf77-replay command: `dcf77-replay [--year YYYY] [--lines] [FILE]`, or with --lock
// through the time lock. Kept apart from main() so that tests run it in-process with string
// streams.

#include <iosfwd>
#include <string>
#include <vector>

constexpr int kReplayExitOk = 0;
constexpr int kReplayExitFailure = 2; // bad option, unreadable input, malformed line

// Runs the command with its arguments (without the program name), reading standard input from
// in when no FILE is named or FILE is "-". buildYear is the default for --year: the first of the
// hundred years in which the program itself places a decoded year.
int RunReplayCommand(const std::vector<std::string> &args, std::istream &in, std::ostream &out,
                     std::ostream &err, int buildYear);
