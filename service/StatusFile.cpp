#include "StatusFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ErrorText(const std::string &path, const char *what) {
    return "status file " + path + ": " + what + ": " + std::strerror(errno);
}

} // namespace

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
