#pragma once

// What each of dcf77d's inputs, a receiver and a recording played in its place, feeds: the sinks
// named on the command line, the reference service that turns the lock's seconds into their
// samples, and the status and metrics files that say how it goes.

#include "ReferenceService.h"
#include "ServiceOptions.h"

#include <memory>
#include <string>
#include <vector>

class TServiceCore {
public:
    TServiceCore(const TServiceOptions &options, const TServiceLog &log);

    // False when a sink could not be set up (it said why in the log): exit kServiceExitSinkError.
    bool Ready() const { return FService != nullptr; }
    TReferenceService &Service() { return *FService; }

    // The service's status with the first sink's problem where it has none of its own.
    TServiceStatus StatusNow(bool stopped = false) const;
    // The status file, then the metrics file; empty, or the first problem.
    std::string WriteStatus(const TServiceStatus &status) const;

private:
    const TServiceOptions &FOptions;
    std::vector<std::unique_ptr<TSampleSink>> FSinks;
    std::unique_ptr<TReferenceService> FService;
};
