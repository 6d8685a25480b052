#include "ClockHelperClient.h"

#include "SetClockProtocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxAnswerBytes = 4096; // the helper says one line; more is not read

std::string OwnDirectory() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string self(path, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/'));
}

std::string UserName() {
    passwd entry{}, *found = nullptr;
    char buffer[1024];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_name;
    return "$USER";
}

// What keeps this user from running the helper, and the commands that mend it.
std::string NoRightToRunAdvice(const std::string &program) {
    group entry{}, *found = nullptr;
    char buffer[4096];
    const std::string user = UserName();
    if (getgrnam_r(kClockHelperGroup, &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return std::string("the group ") + kClockHelperGroup + " does not exist - run: sudo " +
               "groupadd --system " + kClockHelperGroup + " && sudo usermod -aG " +
               kClockHelperGroup + " " + user + ", then log in again";
    gid_t groups[256];
    gid_t *const end = groups + std::max(getgroups(256, groups), 0);
    const bool member = getegid() == found->gr_gid || std::find(groups, end, found->gr_gid) != end;
    if (!member)
        return std::string("run: sudo usermod -aG ") + kClockHelperGroup + " " + user +
               ", then log in again";
    // Root's, in the group, mode 0750, then the right: never the builder's file with the right.
    return "it does not belong to the group " + std::string(kClockHelperGroup) + " - run: sudo " +
           "chown root:" + kClockHelperGroup + " " + program + " && sudo chmod 0750 " + program +
           " && sudo setcap cap_sys_time+ep " + program;
}

std::string SpawnFailure(int error, const std::string &program) {
    if (error == ENOENT)
        return "clock not set: the clock helper " + program +
               " is missing - install the programs (cmake --install) or run them from their "
               "build tree";
    if (error == EACCES || error == EPERM)
        return "clock not set: no right to run " + program + " - " + NoRightToRunAdvice(program);
    return "clock not set: cannot run " + program + ": " + std::strerror(error);
}

// The helper's first line without its name: "clock not set: ...".
std::string FirstLine(const std::string &text) {
    std::string line = text.substr(0, text.find('\n'));
    const std::string prefix = std::string(kClockHelperName) + ": ";
    if (line.starts_with(prefix)) line.erase(0, prefix.size());
    return line;
}

struct TAnswer {
    std::string Out, Err;
    bool TimedOut = false;
};

// Reads both pipes to their end, or until the deadline.
TAnswer ReadAnswer(int outFd, int errFd, int timeoutMs) {
    TAnswer answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string *texts[2] = {&answer.Out, &answer.Err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            answer.TimedOut = true;
            break;
        }
        const int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            char chunk[512];
            const ssize_t n = read(fds[k].fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                fds[k].fd = -1; // poll skips it from now on
                --open;
            } else if (texts[k]->size() < kMaxAnswerBytes) {
                texts[k]->append(chunk, static_cast<std::size_t>(n));
            }
        }
    }
    return answer;
}

TClockSetResult ResultOf(int status, const TAnswer &answer, const std::string &program,
                         int timeoutMs) {
    if (answer.TimedOut)
        return {false,
                "clock not set: the clock helper " + program + " did not answer within " +
                    std::to_string(timeoutMs) + " ms",
                {}};
    if (WIFSIGNALED(status))
        return {false,
                "clock not set: the clock helper " + program + " ended by signal " +
                    std::to_string(WTERMSIG(status)),
                {}};
    const int exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (exit == SetClockDone) return {true, {}, FirstLine(answer.Out)};
    const bool helpersOwn =
        exit == SetClockBadInput || exit == SetClockNoRight || exit == SetClockRefused;
    if (helpersOwn && !FirstLine(answer.Err).empty()) return {false, FirstLine(answer.Err), {}};
    return {false,
            "clock not set: the clock helper " + program + " failed (exit status " +
                std::to_string(exit) + ")",
            {}};
}

// Closes its descriptors whatever way the run ends.
struct TPipe {
    int Read = -1, Write = -1;
    bool Open() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        Read = fds[0];
        Write = fds[1];
        return true;
    }
    void CloseWrite() {
        if (Write >= 0) close(Write);
        Write = -1;
    }
    ~TPipe() {
        CloseWrite();
        if (Read >= 0) close(Read);
    }
};

} // namespace

std::string FindClockHelper(const std::string &programDirectory) {
    const std::string beside = programDirectory + "/" + kClockHelperName;
    if (access(beside.c_str(), F_OK) == 0) return beside;
    const std::filesystem::path installed =
        std::filesystem::path(programDirectory) / DCF77_INSTALLED_CLOCK_HELPER_FROM_BIN;
    return installed.lexically_normal().string();
}

TClockHelperCall DefaultClockHelperCall() {
    return {{FindClockHelper(OwnDirectory())}};
}

TClockSetResult RunClockHelper(const TClockHelperCall &call, std::int64_t unixNs,
                               std::int64_t monotonicNs) {
    if (call.Command.empty()) return {false, "clock not set: no clock helper", {}};
    const std::string &program = call.Command.front();
    std::vector<std::string> args = call.Command;
    args.push_back(FormatSeconds(unixNs));
    args.push_back(FormatSeconds(monotonicNs));
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    TPipe out, err;
    if (!out.Open() || !err.Open())
        return {false, std::string("clock not set: ") + std::strerror(errno), {}};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.Write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.Write, STDERR_FILENO);
    // The caller's serial port and whatever else it has open are none of the helper's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Nor are the caller's blocked signals (the time service blocks its stop signals in every
    // thread), the signals it ignores (SIGPIPE) and its real-time priority (the poll thread's,
    // which a worker made from it inherits): the helper starts as from a shell.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, every;
    sigemptyset(&none);
    sigfillset(&every);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &every);
    const sched_param normal{};
    posix_spawnattr_setschedpolicy(&attributes, SCHED_OTHER);
    posix_spawnattr_setschedparam(&attributes, &normal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETSCHEDULER);
    char *noEnvironment[] = {nullptr};
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), noEnvironment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    out.CloseWrite();
    err.CloseWrite();
    if (spawned != 0) return {false, SpawnFailure(spawned, program), {}};

    const TAnswer answer = ReadAnswer(out.Read, err.Read, call.TimeoutMs);
    if (answer.TimedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ResultOf(status, answer, program, call.TimeoutMs);
}
