/*
 * Turns level changes on a serial port's four modem input lines into a queue of timestamped masks,
 * filled by a dedicated thread and emptied by its owner. Run() blocks in the driver and, on
 * waking, has Report() read the lines, queue a mask that differs from the last one and call the
 * owner's callback. Take() and CrossCheck() run on the owner's side and share the queue, the last
 * announced mask and the counters with the thread under FLock. A failure ends the thread's loop
 * and stays readable through Failure() until the object is destroyed.
 */
#include "ModemLineWaiter.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/ioctl.h>
#include <time.h>
#ifdef __linux__
#include <linux/serial.h>
#endif
#endif

namespace {

#if defined(__linux__)

constexpr int kLinesWatched = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG;

void IgnoreWakeSignal(int) {}

// Ends a wait in the driver: a handler that does nothing, installed without SA_RESTART, so that
// the ioctl returns EINTR and the thread looks at its stop flag. SIGURG is ignored by default and
// used by nothing else here, so a stray one harms no one.
int WakeSignal() {
    // The static initializer installs the handler once per process, on the first call, however
    // many waiters exist.
    static const int signal = [] {
        struct sigaction action {};
        action.sa_handler = IgnoreWakeSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGURG, &action, nullptr);
        return SIGURG;
    }();
    return signal;
}

bool ReadCounts(int fd, serial_icounter_struct &counts) {
    return ::ioctl(fd, TIOCGICOUNT, &counts) == 0;
}

// Compares just the four line counters, because the structure also counts received and sent bytes
// and errors, which change without any line change.
bool SameCounts(const serial_icounter_struct &a, const serial_icounter_struct &b) {
    return a.cts == b.cts && a.dsr == b.dsr && a.dcd == b.dcd && a.rng == b.rng;
}

// Widened before adding, so four large int counters cannot overflow. Counts of 5, 2, 40 and 0 give
// 47.
long long CountSum(const serial_icounter_struct &counts) {
    return static_cast<long long>(counts.cts) + counts.dsr + counts.dcd + counts.rng;
}

#endif

} // namespace

std::string TModemLineWaiter::Unsupported(TPortHandle port) {
#if defined(_WIN32)
    DWORD mask = 0;
    if (!GetCommMask(port, &mask)) return "the driver takes no event mask";
    return {};
#elif defined(__linux__)
    serial_icounter_struct counts{};
    if (!ReadCounts(port, counts))
        return std::string("the driver counts no line changes (") + std::strerror(errno) + ")";
    return {};
#else
    (void)port;
    return "waiting for line changes is not known on this system";
#endif
}

TModemLineWaiter::TModemLineWaiter(TPortHandle port, TClock now, TNotify notify)
    : FPort(port), FNow(std::move(now)), FNotify(std::move(notify)),
#ifdef _WIN32
      FStopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
#endif
      FThread([this] { Run(); }) {
}

// Must not run on the waiter's own thread, for instance from the callback, since it waits for that
// thread to end.
TModemLineWaiter::~TModemLineWaiter() {
    // Set before the wake-up, because the woken thread tests this flag to decide whether to leave
    // its loop.
    FStop = true;
#if defined(_WIN32)
    SetEvent(FStopEvent);
#elif defined(__linux__)
    // A signal that comes just before the thread enters the driver is lost, so it is sent again
    // until the thread has ended.
    while (!FDone) {
        pthread_kill(FThread.native_handle(), WakeSignal());
        const timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
#endif
    FThread.join();
#ifdef _WIN32
    CloseHandle(FStopEvent);
#endif
}

TModemLineWaiter::TTaken TModemLineWaiter::Take() {
    const std::lock_guard<std::mutex> lock(FLock);
    TTaken taken;
    taken.Edges.swap(FQueue);
    taken.CompleteThroughNs = FNow();
    return taken;
}

std::string TModemLineWaiter::Failure() const {
    const std::lock_guard<std::mutex> lock(FLock);
    return FFailure;
}

TModemLineWaiter::TCheck TModemLineWaiter::CrossCheck() {
    const std::lock_guard<std::mutex> lock(FLock);
    std::uint8_t mask = 0;
    if (!FFailure.empty() || !ReadMask(mask)) return TCheck::Agrees; // told by Failure()
    bool agrees = mask == FAnnounced;
#ifdef __linux__
    // The counts reveal what the mask cannot: a line that rose and fell again leaves the mask
    // equal but the sum 2 higher. The comparison is skipped until a reading has supplied a sum.
    serial_icounter_struct counts{};
    if (FCountsReported >= 0 && ReadCounts(FPort, counts))
        agrees = agrees && CountSum(counts) == FCountsReported;
#endif
    if (agrees) {
        FSuspect = false;
        return TCheck::Agrees;
    }
    // With FReports at 7, a first mismatch stores 7 and gives Suspect. A second one gives Silent
    // if FReports is still 7, but Suspect again if it has reached 8, since the waiter has woken in
    // between.
    if (FSuspect && FSuspectAt == FReports) return TCheck::Silent;
    FSuspect = true;
    FSuspectAt = FReports;
    return TCheck::Suspect;
}

bool TModemLineWaiter::ReadMask(std::uint8_t &mask) {
    mask = 0;
#if defined(_WIN32)
    DWORD status = 0;
    if (!GetCommModemStatus(FPort, &status)) return false;
    if (status & MS_CTS_ON) mask |= LineCTS;
    if (status & MS_DSR_ON) mask |= LineDSR;
    if (status & MS_RLSD_ON) mask |= LineDCD;
    if (status & MS_RING_ON) mask |= LineRI;
#else
    int bits = 0;
    if (::ioctl(FPort, TIOCMGET, &bits) != 0) return false;
    if (bits & TIOCM_CTS) mask |= LineCTS;
    if (bits & TIOCM_DSR) mask |= LineDSR;
    if (bits & TIOCM_CD) mask |= LineDCD;
    if (bits & TIOCM_RNG) mask |= LineRI;
#endif
    return true;
}

// The instant is taken under the lock that Take() holds while it reads the clock: a change is
// either in the queue Take() empties or stamped after the instant it gives.
bool TModemLineWaiter::Report(long long counts) {
    std::int64_t queuedAt = -1;
    {
        const std::lock_guard<std::mutex> lock(FLock);
        const std::int64_t at = FNow();
        std::uint8_t mask = 0;
        if (!ReadMask(mask)) {
            FFailure = "the lines could not be read";
        } else if (FReports == 0 || mask != FAnnounced) {
            FQueue.push_back({at, mask});
            FAnnounced = mask;
            queuedAt = at;
        }
        ++FReports;
        FCountsReported = counts;
    }
    // Failure() locks FLock itself, so it is called after the block above has released it. The
    // callback also runs unlocked and may therefore call Take().
    const bool failed = !Failure().empty();
    if (FNotify) FNotify(failed, failed ? -1 : queuedAt);
    return !failed;
}

void TModemLineWaiter::Fail(const std::string &why) {
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FFailure = why;
    }
    if (FNotify) FNotify(true, -1);
}

void TModemLineWaiter::Run() {
#if defined(_WIN32)
    OVERLAPPED pending{};
    pending.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!pending.hEvent || !SetCommMask(FPort, EV_CTS | EV_DSR | EV_RLSD | EV_RING)) {
        Fail("the driver takes no event mask");
    } else if (Report()) {
        while (!FStop) {
            DWORD events = 0, transferred = 0;
            ResetEvent(pending.hEvent);
            if (!WaitCommEvent(FPort, &events, &pending)) {
                if (GetLastError() != ERROR_IO_PENDING) {
                    Fail("waiting for a line change failed");
                    break;
                }
                HANDLE wakers[2] = {pending.hEvent, FStopEvent};
                if (WaitForMultipleObjects(2, wakers, FALSE, INFINITE) != WAIT_OBJECT_0) {
                    // The driver may still write to pending and events, which live on this stack,
                    // so the cancelled request is waited for before they go out of scope.
                    CancelIoEx(FPort, &pending);
                    GetOverlappedResult(FPort, &pending, &transferred, TRUE);
                    break;
                }
                if (!GetOverlappedResult(FPort, &pending, &transferred, FALSE)) {
                    Fail("waiting for a line change failed");
                    break;
                }
            }
            if (!Report()) break;
        }
    }
    if (pending.hEvent) CloseHandle(pending.hEvent);
#elif defined(__linux__)
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, WakeSignal());
    // A new thread inherits its creator's signal mask. Were the signal blocked there, the
    // destructor's wake-up would stay pending and the wait would not end.
    pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
    // The counts are read before the lines: a change after the count shows at the next count,
    // and is reported then, even if the wait would have missed it.
    serial_icounter_struct seen{}, now{};
    if (!ReadCounts(FPort, seen)) {
        Fail(std::string("the driver counts no line changes (") + std::strerror(errno) + ")");
    } else if (Report(CountSum(seen))) {
        while (!FStop) {
            if (!ReadCounts(FPort, now)) {
                Fail(std::strerror(errno));
                break;
            }
            if (!SameCounts(now, seen)) {
                seen = now;
                if (!Report(CountSum(seen))) break;
                // Counts again before waiting, as lines may have changed during the report. A jump
                // from 10 to 13 makes one report, not three.
                continue;
            }
            if (::ioctl(FPort, TIOCMIWAIT, kLinesWatched) != 0 && errno != EINTR) {
                Fail(std::strerror(errno));
                break;
            }
        }
    }
#else
    Fail("waiting for line changes is not known on this system");
#endif
    // Comes last on every path, because on Linux the destructor keeps signalling until it sees
    // this.
    FDone = true;
}
