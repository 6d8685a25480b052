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

// A short write goes on where it stopped; one that writes nothing says why in errno.
bool WriteAll(int fd, const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        if (written == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

struct TFileKind {
    mode_t Type;
    const char *Name;
};

// What a rename would turn into a regular file (or, for a link, replace by one).
constexpr TFileKind kNotRegular[] = {
    {S_IFLNK, "a symbolic link"}, {S_IFCHR, "a character device"}, {S_IFBLK, "a block device"},
    {S_IFIFO, "a FIFO"},          {S_IFSOCK, "a socket"},          {S_IFDIR, "a folder"},
};

// Empty where nothing stands at the path or a regular file does; otherwise why it is refused.
std::string RefusedTarget(const std::string &what, const std::string &path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return {};
    if (S_ISREG(info.st_mode)) return {};
    for (const TFileKind &kind : kNotRegular)
        if ((info.st_mode & S_IFMT) == kind.Type)
            return what + " " + path + ": is " + kind.Name +
                   ", not a regular file: refused, nothing written";
    return what + " " + path + ": is not a regular file: refused, nothing written";
}

} // namespace

std::string ReplaceFileWhole(const std::string &what, const std::string &path,
                             const std::string &text) {
    // A device, a link or a pipe at the path (a mistyped --metrics /dev/null, --status
    // /dev/stdout) would be replaced by a regular file; nothing is written beside it then.
    if (std::string refused = RefusedTarget(what, path); !refused.empty()) return refused;
    // mkstemp opens with O_CREAT | O_EXCL: a name that exists, a link among them, is never used.
    // The name does not end as the file's own does, so a collector that reads only "*.prom"
    // skips it.
    const std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        // The folder is missing (or is no folder): say so, rather than "No such file".
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
        return what + " " + path + ": its folder " + folder +
               (errno == ENOENT ? " does not exist" : " is not a folder");
    }
    if (fd < 0) return ErrorText(what, path, "cannot write beside it");
    const std::string temporary(name.data());
    // Others read what monitoring collects; mkstemp makes the file for its owner alone.
    std::string error;
    if (::fchmod(fd, 0644) != 0) error = ErrorText(what, path, "cannot write");
    if (error.empty() && !WriteAll(fd, text)) error = ErrorText(what, path, "cannot write");
    if (::close(fd) != 0 && error.empty()) error = ErrorText(what, path, "cannot write");
    // Looked at again just before the rename: what was planted meanwhile is refused as well.
    if (error.empty()) error = RefusedTarget(what, path);
    if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = ErrorText(what, path, "cannot replace it");
    if (!error.empty()) ::unlink(temporary.c_str());
    return error;
}
