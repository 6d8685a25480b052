// dcf77-setclock: the only program of the project that holds the right to set the clock. It runs
// with cap_sys_time from its file, for the members of one group, so it takes nothing it does not
// need: no environment, no locale, no library beyond libc; see --help and SetClockCommand.h.

#include "BuildInfo.h"
#include "SetClockCommand.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

class TSystemClocks : public TSetClockSystem {
public:
    std::int64_t MonotonicNs() override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * kNsPerSecond + now.tv_nsec;
    }
    int SetRealtimeNs(std::int64_t unixNs) override {
        const timespec to{static_cast<time_t>(unixNs / kNsPerSecond),
                          static_cast<long>(unixNs % kNsPerSecond)};
        return clock_settime(CLOCK_REALTIME, &to) == 0 ? 0 : errno;
    }
    THelperFileRights FileRights(const std::string &path) override {
        return ReadHelperFileRights(path);
    }
};

// The helper's own file, named in the advice on a missing right. Taken from the kernel, never
// from argv[0], which the caller chooses.
std::string OwnPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string(kClockHelperName);
}

void WriteAll(int fd, const std::string &text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

int main(int argc, char **argv) {
    // Whoever runs it chooses the environment; nothing in it may steer a program that can set
    // the clock.
    clearenv();
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    TSystemClocks clocks;
    const TSetClockOutput output = RunSetClock(args, clocks, kBuildYear, OwnPath());
    WriteAll(STDOUT_FILENO, output.Out);
    WriteAll(STDERR_FILENO, output.Err);
    return output.Exit;
}
