// libFuzzer target: logic analyzers' dumps (VCD) from arbitrary bytes. Reading one must give
// steps or one error with a message, never crash; the steps' ticks never go backwards and their
// mask is CTS or nothing. The first byte picks the sampling step; at most a bounded number of
// steps is drawn, as a dump's length is not bounded by its size.

#include "VcdDump.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    TVcdOptions options;
    options.StepMs = 1 + data[0] % 20;
    if ((data[0] & 0x80) != 0) options.Channel = "DATA";
    std::istringstream in(std::string(reinterpret_cast<const char *>(data + 1), size - 1));
    TVcdSteps steps;
    if (const std::optional<TReplayError> error = ReadVcdSteps(in, options, steps)) {
        if (error->What.empty()) std::abort();
        return 0;
    }
    std::uint32_t last = 0;
    TCaptureStep step;
    for (int i = 0; i < 100000 && steps.Next(step); ++i) {
        if (i > 0 && step.Tick < last) std::abort();
        if (step.Mask != 0 && step.Mask != LineCTS) std::abort();
        last = step.Tick;
    }
    return 0;
}
