#include "StatusFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
    out += ",\"updated\":";
    AppendJsonString(out, UtcTimeText(nowPosixSeconds));
    out += "}\n";
    return out;
}

std::string WriteFileAtomically(const std::string &path, const std::string &text) {
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return ErrorText(path, "cannot write beside it");
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    std::string error = written ? std::string() : ErrorText(path, "cannot write");
    if (::close(fd) != 0 && error.empty()) error = ErrorText(path, "cannot write");
    if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = ErrorText(path, "cannot replace it");
    if (!error.empty()) ::unlink(temporary.c_str());
    return error;
}
