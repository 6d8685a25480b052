#include "Dcf77Platform.h"

#include "BlockSerial.h"
#include "QtPollTimer.h"
#include "SimulatedReceiver.h"
#include "SystemTicks.h"

#include <memory>

TDcf77Platform SystemDcf77Platform() {
    TDcf77Platform platform;
    platform.NewSerial = [](const std::string &port) -> std::unique_ptr<TSerialComponent> {
        if (port == kSimulatedPortName) return std::make_unique<TSimulatedReceiver>();
        return std::make_unique<TBlockSerial>();
    };
    platform.NewTimer = [] { return std::make_unique<TQtPollTimer>(); };
    platform.Clock = {SystemTickCount, LocalYear};
    return platform;
}
