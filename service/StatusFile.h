#pragma once

// The status file for monitoring: one small JSON object, replaced whole (written to a new file
// of its own beside it and renamed over it), so that a reader never sees half of one.
//
// {"state":"locked","last_time":"2026-12-15T14:05:00Z","quality":0.97,"samples_sent":1234,
//  "last_error":"","updated":"2026-12-15T14:05:12Z"}
// last_time is null until a time was locked; last_error is the latest problem of the port or a
// sink, empty while there is none.

#include "ReferenceService.h"

#include <string>

std::string StatusJson(const TServiceStatus &status, std::int64_t nowPosixSeconds);

// Empty on success, or what went wrong, naming the file.
std::string WriteFileAtomically(const std::string &path, const std::string &text);
