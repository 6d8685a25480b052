#include "PortLockFile.h"

#ifndef _WIN32
#include <QFile>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
// The serial library's folders for lock files, in its order: it takes the first that this user
// may read and write.
constexpr const char *kLockFolders[] = {"/var/lock",         "/etc/locks", "/var/spool/locks",
                                        "/var/spool/uucp",   "/tmp",       "/var/tmp",
                                        "/var/lock/lockdev", "/run/lock"};

// "LCK..ttyS0" for /dev/ttyS0; a device outside /dev keeps its path, with "_" for "/".
std::string LockFileName(const std::string &device) {
    // "/dev/ttyS0" gives "ttyS0", "/dev/pts/3" gives "pts_3", and "/tmp/tty1" gives "_tmp_tty1".
    std::string name = device.rfind("/dev/", 0) == 0 ? device.substr(5) : device;
    for (char &c : name)
        if (c == '/') c = '_';
    return "LCK.." + name;
}

// Where the serial library puts the device's lock file, or empty.
std::string LockFilePath(const std::string &device) {
    for (const char *folder : kLockFolders)
        if (::access(folder, R_OK | W_OK) == 0)
            return std::string(folder) + "/" + LockFileName(device);
    return {};
}

std::string UserName(uid_t uid) {
    const passwd *user = ::getpwuid(uid);
    return user ? user->pw_name : "UID " + std::to_string(uid);
}

bool ProcessRuns(long long pid) {
    // EPERM: it runs, as another user.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

struct TFileKind {
    mode_t Type;
    const char *Name;
};
constexpr TFileKind kNotLockFiles[] = {
    {S_IFLNK, "a symbolic link"}, {S_IFIFO, "a FIFO"},    {S_IFCHR, "a character device"},
    {S_IFBLK, "a block device"},  {S_IFSOCK, "a socket"}, {S_IFDIR, "a folder"},
};

// Empty for a regular file within a lock file's size, else what it is.
std::string NotALockFile(const struct stat &info) {
    if (S_ISREG(info.st_mode) && info.st_size <= kPortLockMaxBytes) return {};
    if (S_ISREG(info.st_mode))
        return "a file of " + std::to_string(info.st_size) + " bytes (a lock file has at most " +
               std::to_string(kPortLockMaxBytes) + " bytes)";
    for (const TFileKind &kind : kNotLockFiles)
        if ((info.st_mode & S_IFMT) == kind.Type) return kind.Name;
    return "no regular file";
}

// The first lines of a lock file, read without following a link or waiting on a FIFO (a file
// swapped in after the look at its name is refused by the open or the second look), and never
// beyond a lock file's size.
std::string ReadLockText(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    struct stat info {};
    QFile file;
    if (::fstat(fd, &info) != 0 || !NotALockFile(info).empty() ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return file.read(kPortLockMaxBytes).toStdString();
}

// Whoever planted the file wrote its program line: shown as printable ASCII only (no escape
// sequence for a terminal, no line break for the log), and not at any length.
std::string PrintableProgram(const std::string &line) {
    std::string shown;
    for (const char c : line) {
        if (shown.size() == kPortLockProgramShown) return shown + "...";
        shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return shown;
}

std::string NextLine(const std::string &text, std::size_t &from) {
    if (from >= text.size()) return {};
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    from = end + 1;
    return line;
}
#endif

} // namespace

std::optional<TPortLock> FindPortLock(const std::string &device) {
#ifdef _WIN32
    (void)device;
    return std::nullopt;
#else
    TPortLock lock;
    lock.Path = LockFilePath(device);
    struct stat info {};
    if (lock.Path.empty() || ::lstat(lock.Path.c_str(), &info) != 0) return std::nullopt;
    lock.Owner = UserName(info.st_uid);
    lock.NotALockFile = NotALockFile(info);
    if (!lock.NotALockFile.empty()) return lock;
    // The holder's PID and program name, on the file's first two lines.
    const std::string text = ReadLockText(lock.Path);
    std::size_t at = 0;
    const std::string pid = NextLine(text, at);
    if (std::from_chars(pid.data(), pid.data() + pid.size(), lock.Pid).ec != std::errc{})
        lock.Pid = 0;
    lock.Program = PrintableProgram(NextLine(text, at));
    lock.Running = ProcessRuns(lock.Pid);
    return lock;
#endif
}

std::string RefusedPortLock(const std::string &device) {
    const std::optional<TPortLock> lock = FindPortLock(device);
    return lock && !lock->NotALockFile.empty() ? PortLockText(device, *lock) : std::string();
}

std::string PortLockText(const std::string &device, const TPortLock &lock) {
    if (!lock.NotALockFile.empty())
        return device + ": " + lock.Path + ", where the port's lock file goes, is " +
               lock.NotALockFile + ", of user " + lock.Owner +
               ": not a lock file, not opened - remove it: sudo rm " + lock.Path;
    const std::string program = lock.Program.empty() ? "a program" : lock.Program;
    if (lock.Running)
        return device + ": busy - held by " + program + " (PID " + std::to_string(lock.Pid) +
               ", user " + lock.Owner + "; lock file " + lock.Path + ")";
    const std::string holder = lock.Pid > 0 ? "left behind by PID " + std::to_string(lock.Pid) +
                                                  " (" + program + "), which no longer runs"
                                            : "naming no program";
    return device + ": locked by " + lock.Path + ", a lock file of user " + lock.Owner + " " +
           holder + "; this user may not remove it - remove it: sudo rm " + lock.Path;
}

void RemoveOwnPortLock(const std::string &device) {
#ifdef _WIN32
    (void)device;
#else
    const std::optional<TPortLock> lock = FindPortLock(device);
    if (lock && lock->NotALockFile.empty() && lock->Pid == ::getpid()) ::unlink(lock->Path.c_str());
#endif
}
