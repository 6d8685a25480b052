#pragma once

// Running the clock helper in a test without the right to set the clock. The tests run as root
// here, where a helper run as it stands WOULD set the machine's clock: every test that runs the
// helper for real puts setpriv in front, which takes cap_sys_time out of the inheritable and
// bounding sets, so that the helper cannot gain it from root or from its file, and first checks
// with ClockRightIsDropped that the very same options really do that.

#include <cstdio>
#include <string>
#include <vector>

inline const std::vector<std::string> &ClockRightDropper() {
    static const std::vector<std::string> dropper = {"/usr/bin/setpriv", "--inh-caps=-sys_time",
                                                     "--bounding-set=-sys_time", "--"};
    return dropper;
}

// The command line that runs `program` without the right.
inline std::vector<std::string> WithoutClockRight(const std::string &program) {
    std::vector<std::string> command = ClockRightDropper();
    command.push_back(program);
    return command;
}

// True when a process started through the dropper holds cap_sys_time in none of its sets.
inline bool ClockRightIsDropped() {
    constexpr unsigned long long kCapSysTime = 1ULL << 25;
    std::string command;
    for (const std::string &part : ClockRightDropper())
        command += part + " ";
    command += "/bin/grep -E '^Cap(Prm|Eff|Bnd|Amb):' /proc/self/status";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    int sets = 0;
    bool holds = false;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        char name[16];
        unsigned long long mask = 0;
        if (std::sscanf(line, "%15[^:]: %llx", name, &mask) != 2) continue;
        ++sets;
        holds = holds || (mask & kCapSysTime) != 0;
    }
    return pclose(pipe) == 0 && sets == 4 && !holds;
}
