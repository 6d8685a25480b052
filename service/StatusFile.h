#pragma once

// The status file for monitoring (its content in StatusJson.h), replaced whole (written to a new
// file of its own beside it and renamed over it), so that a reader never sees half of one.

#include "StatusJson.h"

#include <string>

// Empty on success, or what went wrong, naming the file.
std::string WriteFileAtomically(const std::string &path, const std::string &text);
