#include "SystemClock.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#include <unistd.h>
#endif

namespace {

// The path of the running program, so the advice can be copied as it stands.
std::string ProgramPath() {
#ifdef __linux__
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) return std::string(path, static_cast<std::size_t>(n));
#endif
    return "dcf77-monitor";
}

} // namespace

std::string ClockRefusalText(int error) {
    if (error == EPERM || error == EACCES)
        return "clock not set: no right to set it - run: sudo setcap cap_sys_time+ep " +
               ProgramPath();
    if (error == EINVAL) return "clock not set: the system refused the time as out of range";
    return std::string("clock not set: ") + std::strerror(error);
}

TClockSetResult SetSystemClockUtc(std::int64_t unixMs) {
#ifdef _WIN32
    // FILETIME counts 100 ns intervals since 1601-01-01.
    const ULONGLONG ticks = static_cast<ULONGLONG>(unixMs + 11644473600000LL) * 10000ULL;
    FILETIME fileTime{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME systemTime;
    if (!FileTimeToSystemTime(&fileTime, &systemTime) || !SetSystemTime(&systemTime)) {
        const DWORD error = GetLastError();
        if (error == ERROR_PRIVILEGE_NOT_HELD)
            return {false, "clock not set: no right to set it - run as a user allowed to "
                           "change the system time"};
        return {false, "clock not set: system error " + std::to_string(error)};
    }
    return {true, {}};
#else
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(unixMs / 1000);
    ts.tv_nsec = static_cast<long>(unixMs % 1000) * 1'000'000L;
    if (clock_settime(CLOCK_REALTIME, &ts) != 0) return {false, ClockRefusalText(errno)};
    return {true, {}};
#endif
}
