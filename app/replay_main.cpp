// dcf77-replay: runs a capture of modem-line samples through the decoder; see --help.

#include "ReplayCommand.h"

#include <ctime>
#include <iostream>

int main(int argc, char **argv) {
    std::ios::sync_with_stdio(false);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return RunReplayCommand({argv + 1, argv + argc}, std::cin, std::cout, std::cerr,
                            local.tm_year + 1900);
}
