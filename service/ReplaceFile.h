#pragma once

// A file that readers poll (the status file, the metrics file), replaced whole: the new text goes
// into a fresh file made exclusively beside it (never one that was there, nor a link planted in its
// place) and is renamed over it, so that a reader sees the old text or the new one, never a part.

#include <string>

// Empty on success, or what went wrong, naming the file as "<what> <path>".
std::string ReplaceFileWhole(const std::string &what, const std::string &path,
                             const std::string &text);
