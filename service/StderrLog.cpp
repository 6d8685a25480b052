#include "StderrLog.h"

#include "ReferenceService.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// systemd names the journal stream it connected as "<device>:<inode>"; only when standard error
// is still that stream (not redirected by a script in between) are the lines the journal's.
bool StderrIsTheJournal() {
    const char *stream = std::getenv("JOURNAL_STREAM");
    unsigned long long device = 0, inode = 0;
    struct stat info {};
    if (!stream || std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
    return ::fstat(STDERR_FILENO, &info) == 0 && info.st_dev == device && info.st_ino == inode;
}

} // namespace

TStderrLog::TStderrLog() : FUnderJournal(StderrIsTheJournal()) {}

void TStderrLog::operator()(TLogLevel level, const std::string &message) {
    const std::string line =
        FormatLogLine(level, message, FUnderJournal, ReadSystemClocks().RealtimeNs) + "\n";
    const std::lock_guard<std::mutex> hold(FLock);
    const bool written = std::fwrite(line.data(), 1, line.size(), stderr) == line.size();
    if (std::fflush(stderr) == 0 && written) return;
    // Any other failure (a full disk) costs only the line.
    if (errno == EPIPE && !std::exchange(FReaderGone, true)) ::kill(::getpid(), SIGTERM);
    std::clearerr(stderr);
}
