#pragma once

// A serial component whose line changes can be waited for instead of polled: the real port with
// a driver that wakes on a modem-status change. While its owner steps the decoder in batches
// (TGridStepper), the decoder's line reads give the grid point being stepped, not the device.

#include "GridStepper.h"
#include "ModemLineWaiter.h"

#include <cstdint>
#include <functional>
#include <string>

class TLineEdgeSource {
public:
    virtual ~TLineEdgeSource() = default;
    // Starts waiting; notify is called on the waiter's thread for each change and a failure.
    // Returns why waiting is not possible here, or empty once it has started.
    virtual std::string StartEdgeWaiting(TModemLineWaiter::TNotify notify) = 0;
    virtual void StopEdgeWaiting() = 0;
    virtual TModemLineWaiter::TTaken TakeEdges() = 0;
    // Why waiting failed (the device vanished, ...); empty while it works.
    virtual std::string EdgeFailure() const = 0;
    // Whether the lines agree with the changes announced (see TModemLineWaiter).
    virtual TModemLineWaiter::TCheck EdgeCrossCheck() = 0;
    // While set, the line reads give this grid point's mask; with nullptr they ask the device.
    virtual void ServeGridPoint(TGridPoint *point) = 0;
    // The monotonic instant of the next change, where the source knows it ahead (a generated
    // signal); -1 where only the change itself tells.
    virtual std::int64_t NextEdgeNs() { return -1; }
};
