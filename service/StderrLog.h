#pragma once

// The service's log on standard error, in the journal's form when standard error is the
// journal's stream (see ServiceLog.h); lines from several threads never interleave. A log whose
// reader has gone ("dcf77d ... 2>&1 | head", with SIGPIPE ignored) is a stop, as a closed
// terminal's SIGHUP is: the process is sent SIGTERM once, and stops through its own release.

#include "ServiceLog.h"

#include <mutex>

class TStderrLog {
public:
    TStderrLog();
    void operator()(TLogLevel level, const std::string &message);
    TServiceLog AsLog() {
        return [this](TLogLevel level, const std::string &message) { (*this)(level, message); };
    }

private:
    const bool FUnderJournal;
    std::mutex FLock;
    bool FReaderGone = false;
};
