#include "Dcf77Platform.h"

#include "BlockSerial.h"
#include "BuildInfo.h"
#include "GpioLine.h"
#include "QtPollTimer.h"
#include "SharedProcessor.h"
#include "SimulatedReceiver.h"
#include "SystemTicks.h"
#include "ThreadPollTimer.h"

#include <QtGlobal>

#include <memory>

void LogToQt(const std::string &line) {
    qInfo("%s", line.c_str());
}

TDcf77Platform SystemDcf77Platform(TPollThread::TLogSink log) {
    TDcf77Platform platform;
    platform.NewSerial = [](const std::string &port) -> std::unique_ptr<TSerialComponent> {
        if (port == kSimulatedPortName) return std::make_unique<TSimulatedReceiver>();
        if (IsGpioLineSpec(port)) return std::make_unique<TGpioLine>();
        return std::make_unique<TBlockSerial>();
    };
    platform.NewTimer = [] { return std::make_unique<TQtPollTimer>(); };
    // The century comes from the build, not from the computer's clock: a clock that fell back to
    // 1970 would otherwise put the decoded year, and so the clock set from it, in the 1900s.
    platform.Clock = {SystemTickCount, [] { return kBuildYear; }};
    platform.NewWorker = [log = std::move(log)] {
        TPollThreadOptions options;
        options.LogWithMode = true;
        options.ShareProcessor = ShareProcessorWanted();
        return std::make_unique<TPollThreadWorker>(log, options);
    };
    return platform;
}
