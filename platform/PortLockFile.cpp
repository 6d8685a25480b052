/*
 * Explains a refused port in two steps: FindPortLock reads a lock file into a TPortLock, and
 * PortLockText turns that record into a sentence. The owner comes from the file's metadata, the
 * PID and program from its text. Whether that PID still runs decides between the "busy" and the
 * "locked by" wording. On Windows the search finds nothing.
 */
#include "PortLockFile.h"

#ifndef _WIN32
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fstream>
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

std::string UserName(uid_t uid) {
    const passwd *user = ::getpwuid(uid);
    return user ? user->pw_name : "UID " + std::to_string(uid);
}

// Signal 0 only tests for the process. The check for a positive PID comes first because kill()
// takes 0 and negative values as process groups.
bool ProcessRuns(long long pid) {
    // EPERM: it runs, as another user.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}
#endif

} // namespace

std::optional<TPortLock> FindPortLock(const std::string &device) {
#ifdef _WIN32
    (void)device;
    return std::nullopt;
#else
    for (const char *folder : kLockFolders) {
        if (::access(folder, R_OK | W_OK) != 0) continue;
        TPortLock lock;
        lock.Path = std::string(folder) + "/" + LockFileName(device);
        struct stat info {};
        // The first usable folder decides, so a missing file ends the search instead of trying the
        // next folder. lstat also finds a symbolic link whose target is gone.
        if (::lstat(lock.Path.c_str(), &info) != 0) return std::nullopt;
        lock.Owner = UserName(info.st_uid);
        // The holder's PID and program name, on the file's first two lines.
        std::ifstream file(lock.Path);
        std::string pid;
        // An empty or unreadable file still counts as a lock, with PID 0 and no program.
        if (std::getline(file, pid)) {
            if (std::from_chars(pid.data(), pid.data() + pid.size(), lock.Pid).ec != std::errc{})
                lock.Pid = 0;
            std::getline(file, lock.Program);
        }
        lock.Running = ProcessRuns(lock.Pid);
        return lock;
    }
    return std::nullopt;
#endif
}

std::string PortLockText(const std::string &device, const TPortLock &lock) {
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
