#pragma once

// Every program tells an unknown option the same way, with the valid one nearest to it when one
// is near enough to be what was meant:
//   dcf77d: unknown option --prot (did you mean --port?)
// Near is by edit distance, a swap of two neighbours counting as one edit ("--lokc" for
// "--lock"), over the names without their dashes and any "=value".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The known option ("--port", "-h", ...) nearest to given, if one is within two edits and
// fewer edits than half its length; the first of equally near ones.
std::optional<std::string> NearestOption(std::string_view given,
                                         const std::vector<std::string_view> &known);

// "unknown option GIVEN (did you mean --NEAR?)", or without the question when none is near.
// given is shown as typed, without any "=value".
std::string UnknownOptionText(std::string_view given, const std::vector<std::string_view> &known);
