// libFuzzer target: the replay command on arbitrary captures. It must answer with a valid run
// (exit 0, with notes at most) or one error message (exit 2) and never crash; every output line
// is one JSON object.

#include "ReplayCommand.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // An input that begins with "$" is a logic analyzer's dump, which FuzzVcdDump covers; a
    // dump's length is not bounded by its size, its steps would be.
    if (size > 0 && data[0] == '$') return 0;
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    std::ostringstream out, err;
    const int status = RunReplayCommand({"--lines"}, in, out, err, 2026);
    if (status != kReplayExitOk && status != kReplayExitFailure) std::abort();
    if (status == kReplayExitFailure && err.str().rfind("dcf77-replay: line ", 0) != 0)
        std::abort();
    // A run that worked may still leave notes (a capture's station the exact decoder does not
    // read, a year after the build's), and nothing else.
    if (status == kReplayExitOk) {
        std::istringstream notes(err.str());
        for (std::string line; std::getline(notes, line);)
            if (line.rfind("dcf77-replay: note: ", 0) != 0) std::abort();
    }
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        if (line.empty() || line.front() != '{' || line.back() != '}') std::abort();
    return 0;
}
