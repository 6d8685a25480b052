#include "PortOpening.h"

#include "PortDevicePath.h"
#include "PortLockFile.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <thread>

namespace {

// How often the waiting thread looks whether the open has returned: the cost of a start.
constexpr long kLookEveryNs = 5'000'000;

// Shared with the thread that hands the open to the poll thread, which may outlive the caller.
struct TOpenState {
    std::unique_ptr<TBlockSerial> Serial;
    std::string Error;
    std::atomic<bool> Done{false};
};

} // namespace

TPortOpening OpenPortUnlessStopped(TPollThread &thread, const std::string &port,
                                   const sigset_t &stopSignals) {
    const auto state = std::make_shared<TOpenState>();
    // TPollThread::Call waits for its work to run; on a thread of its own, so that this one can
    // wait for signals meanwhile.
    std::thread caller([&thread, state, port] {
        thread.Call([&state, &port] {
            auto serial = std::make_unique<TBlockSerial>();
            serial->Connect(port);
            if (!serial->IsOpen()) {
                state->Error = serial->LastError();
                return;
            }
            serial->SetRTS(true);
            serial->SetDTR(true);
            state->Serial = std::move(serial);
        });
        state->Done = true;
    });
    const timespec look{0, kLookEveryNs};
    while (!state->Done) {
        const int signal = ::sigtimedwait(&stopSignals, nullptr, &look);
        if (signal <= 0) continue;
        if (!state->Done) {
            caller.detach();
            RemoveOwnPortLock(DevicePathForPort(port));
            return {nullptr, {}, signal};
        }
        // The open returned meanwhile: released as the decoder does, DTR, RTS, then closed.
        caller.join();
        if (state->Serial)
            thread.Call([&state] {
                state->Serial->SetDTR(false);
                state->Serial->SetRTS(false);
                state->Serial.reset();
            });
        return {nullptr, {}, signal};
    }
    caller.join();
    return {std::move(state->Serial), std::move(state->Error), 0};
}
