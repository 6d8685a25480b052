#pragma once

// The receiver dcf77d reads, as its command line names it: a serial port (--port), whose RTS
// and DTR power the module, or a GPIO line (--gpio), with the line's options. Either is a serial
// component whose lines the decoder's steps read and whose changes can be waited for.

#include "LineEdgeSource.h"
#include "SerialComponent.h"
#include "ServiceOptions.h"

#include <memory>
#include <string>

struct TReceiverInput {
    std::unique_ptr<TSerialComponent> Lines; // open; none when the open failed
    TLineEdgeSource *Edges = nullptr;        // Lines, where its changes can be waited for
    std::string Device;                      // "/dev/ttyUSB0", "gpiochip0:17"
    std::string Error;                       // why it could not be opened
};

// Opens the receiver and powers it where it is powered from the port.
TReceiverInput OpenReceiverInput(const TServiceOptions &options);

// Releases it as the decoder does: DTR, RTS, then closed.
void ReleaseReceiverInput(TReceiverInput &input);
