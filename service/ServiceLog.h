#pragma once

// The service's log: one line per change of state or of a problem, on standard error. Under
// systemd (JOURNAL_STREAM set) the journal stamps and ranks every line itself, so a line carries
// only the journal's priority prefix ("<3>" error, "<4>" warning, "<6>" information); run by
// hand, a line starts with the UTC time instead, so that a log kept in a file tells when.

#include <cstdint>
#include <functional>
#include <string>

enum class TLogLevel : std::uint8_t { Error, Warning, Info };

using TServiceLog = std::function<void(TLogLevel level, const std::string &message)>;

// The line as written, without its newline. realtimeNs is the time stamp for a line run by hand.
std::string FormatLogLine(TLogLevel level, const std::string &message, bool underJournal,
                          std::int64_t realtimeNs);

// "2026-12-15T14:03:12Z" (UTC, whole seconds), for logs and the status file.
std::string UtcTimeText(std::int64_t posixSeconds);
