#include "PortOpening.h"

#include "PortLockFile.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <memory>
#include <thread>

namespace {

// How often the waiting thread looks whether the open has returned: the cost of a start.
constexpr long kLookEveryNs = 5'000'000;

} // namespace

int OpenUnlessStopped(TPollThread &thread, const TOpeningSteps &steps,
                      const sigset_t &stopSignals) {
    // Shared with the thread that hands the open to the poll thread, which may outlive the call.
    const auto done = std::make_shared<std::atomic<bool>>(false);
    // TPollThread::Call waits for its work to run; on a thread of its own, so that this one can
    // wait for signals meanwhile.
    std::thread caller([&thread, done, open = steps.Open] {
        thread.Call(open);
        *done = true;
    });
    const timespec look{0, kLookEveryNs};
    while (!*done) {
        const int signal = ::sigtimedwait(&stopSignals, nullptr, &look);
        if (signal <= 0) continue;
        if (!*done) {
            caller.detach();
            if (!steps.LockedDevice.empty()) RemoveOwnPortLock(steps.LockedDevice);
            return signal;
        }
        // The open returned meanwhile: released as the decoder does, DTR, RTS, then closed.
        caller.join();
        if (steps.Release) thread.Call(steps.Release);
        return signal;
    }
    caller.join();
    return 0;
}
