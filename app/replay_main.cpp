// dcf77-replay: runs a capture of modem-line samples through the decoder; see --help.

#include "BuildInfo.h"
#include "ReplayCommand.h"

#include <iostream>

int main(int argc, char **argv) {
    std::ios::sync_with_stdio(false);
    return RunReplayCommand({argv + 1, argv + argc}, std::cin, std::cout, std::cerr, kBuildYear);
}
