#include "ReplaceFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string ErrorText(const std::string &what, const std::string &path, const char *step) {
    return what + " " + path + ": " + step + ": " + std::strerror(errno);
}

} // namespace

std::string ReplaceFileWhole(const std::string &what, const std::string &path,
                             const std::string &text) {
    // mkstemp opens with O_CREAT | O_EXCL: a name that exists, a link among them, is never used.
    // The name does not end as the file's own does, so a collector that reads only "*.prom"
    // skips it.
    const std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return ErrorText(what, path, "cannot write beside it");
    const std::string temporary(name.data());
    // Others read what monitoring collects; mkstemp makes the file for its owner alone.
    std::string error;
    if (::fchmod(fd, 0644) != 0) error = ErrorText(what, path, "cannot write");
    if (error.empty() && ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        error = ErrorText(what, path, "cannot write");
    if (::close(fd) != 0 && error.empty()) error = ErrorText(what, path, "cannot write");
    if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = ErrorText(what, path, "cannot replace it");
    if (!error.empty()) ::unlink(temporary.c_str());
    return error;
}
