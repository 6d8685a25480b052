#include "StatusFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void AppendJsonString(std::string &out, const std::string &text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string ErrorText(const std::string &path, const char *what) {
    return "status file " + path + ": " + what + ": " + std::strerror(errno);
}

} // namespace

std::string StatusJson(const TServiceStatus &status, std::int64_t nowPosixSeconds) {
    std::string out = "{\"state\":";
    AppendJsonString(out, LockStateName(status.State));
    out += ",\"last_time\":";
    if (status.LastUtc)
        AppendJsonString(out, UtcTimeText(*status.LastUtc));
    else
        out += "null";
    char number[64];
    std::snprintf(number, sizeof number, ",\"quality\":%.2f,\"samples_sent\":%lld", status.Quality,
                  status.SamplesSent);
    out += number;
    out += ",\"last_error\":";
    AppendJsonString(out, status.LastError);
    out += ",\"hint\":";
    AppendJsonString(out, status.Hint);
    out += ",\"updated\":";
    AppendJsonString(out, UtcTimeText(nowPosixSeconds));
    out += "}\n";
    return out;
}

std::string WriteFileAtomically(const std::string &path, const std::string &text) {
    // A name of its own, made by mkstemp with O_EXCL in the file's own folder: nothing that
    // another user planted there (a symbolic link to a file of ours, say) is ever opened or
    // followed, and the rename stays within one file system.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return ErrorText(path, "cannot write beside it");
    // mkstemp makes the file for its owner alone; monitoring reads it as anyone.
    bool written = ::fchmod(fd, 0644) == 0;
    written = written && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    std::string error = written ? std::string() : ErrorText(path, "cannot write");
    if (::close(fd) != 0 && error.empty()) error = ErrorText(path, "cannot write");
    if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = ErrorText(path, "cannot replace it");
    if (!error.empty()) ::unlink(temporary.c_str());
    return error;
}
