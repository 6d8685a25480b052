/*
 * Supplies the setter that fits the platform. On Windows it sets the clock within the call and
 * reports through the callback before returning; elsewhere it wraps the default helper call.
 */
#include "SystemClock.h"

#ifdef _WIN32
#include "SystemTicks.h"

#include <windows.h>

#include <string>

namespace {

TClockSetResult SetSystemClockUtc(std::int64_t unixMs) {
    // FILETIME counts 100 ns intervals since 1601-01-01.
    const ULONGLONG ticks = static_cast<ULONGLONG>(unixMs + 11644473600000LL) * 10000ULL;
    // The 64-bit count is split into its low and high halves; unixMs 0 gives 116444736000000000.
    FILETIME fileTime{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME systemTime;
    if (!FileTimeToSystemTime(&fileTime, &systemTime) || !SetSystemTime(&systemTime)) {
        const DWORD error = GetLastError();
        if (error == ERROR_PRIVILEGE_NOT_HELD)
            return {false,
                    "clock not set: no right to set it - run as a user allowed to change the "
                    "system time",
                    {}};
        return {false, "clock not set: system error " + std::to_string(error), {}};
    }
    return {true, {}, {}};
}

} // namespace

// Setting the clock in-process takes microseconds, so the caller is not kept waiting.
TClockSetter SystemClockSetter() {
    return [](const TClockRequest &request, TClockDone done) {
        // The request's time was right at AtTick, so the time since then is added: 250 ms for
        // ticks 1000 and 1250.
        const std::uint32_t sinceTick = SystemTickCount() - request.AtTick;
        done(SetSystemClockUtc(request.UnixMs + sinceTick));
    };
}
#else
#include "ClockHelperSetter.h"

TClockSetter SystemClockSetter() {
    return ClockHelperSetter(DefaultClockHelperCall());
}
#endif
