// dcf77d against what another user of the machine may do to it: plant something at the port's
// lock file's name in the lock folder that every user may write to, or hold its open; and against
// a reader that goes away. It neither waits nor fills its memory, and a stop request is honoured
// at once whatever it is doing.

#include "FakeModemDevice.h"
#include "GeneratedSignal.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string LockPathOf(const TFakeModemDevice &device) {
    return "/var/lock/LCK.." + device.Path().substr(5);
}

bool Contains(const std::vector<std::string> &events, const std::string &event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

// The largest resident size of any child this test has waited for, in MB.
long LargestChildMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

// A FIFO (which the serial library would wait on for ever, past SIGTERM), a link to /dev/zero
// (read until memory ran out) or a huge file at the lock file's name: dcf77d says what is there
// and ends at once, small, leaving it where it is.
TEST(ServiceHostile, WhatIsPlantedAtTheLockPathEndsTheStartAtOnce) {
    ASSERT_TRUE(TFakeModemDevice::Loaded());
    struct Case {
        const char *name;
        int (*plant)(const char *path);
        std::string kind;
    };
    const Case cases[] = {
        {"a FIFO", [](const char *path) { return ::mkfifo(path, 0644); }, "a FIFO"},
        {"a link to /dev/zero", [](const char *path) { return ::symlink("/dev/zero", path); },
         "a symbolic link"},
        {"a huge file",
         [](const char *path) {
             const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
             const int sized = fd < 0 ? -1 : ::ftruncate(fd, 2'000'000'000);
             if (fd >= 0) ::close(fd);
             return sized;
         },
         "a file of 2000000000 bytes (a lock file has at most 1024 bytes)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFakeModemDevice device;
        const std::string lockPath = LockPathOf(device);
        ASSERT_EQ(c.plant(lockPath.c_str()), 0) << std::strerror(errno);
        QProcess service;
        service.setProcessEnvironment(device.Environment());
        service.start(DCF77D_PATH, {"--port", QString::fromStdString(device.Path())});
        ASSERT_TRUE(service.waitForStarted(5000));
        const bool ended = service.waitForFinished(5000);
        if (!ended) {
            service.kill();
            service.waitForFinished();
        }
        EXPECT_TRUE(ended) << "it waited on what was planted";
        EXPECT_EQ(service.exitCode(), 1);
        EXPECT_TRUE(service.readAllStandardError().contains(QByteArray::fromStdString(
            device.Path() + ": " + lockPath + ", where the port's lock file goes, is " + c.kind +
            ", of user " + ::getpwuid(::geteuid())->pw_name +
            ": not a lock file, not opened - remove it: sudo rm " + lockPath + "\n")));
        EXPECT_LT(LargestChildMegabytes(), 50);
        struct stat info {};
        EXPECT_EQ(::lstat(lockPath.c_str(), &info), 0) << "left where it is";
        ::unlink(lockPath.c_str());
    }
}

// A driver whose open never returns (as an open of the serial library's that waits on a FIFO
// swapped in at the lock file's name just after the look at it): SIGTERM ends dcf77d within a
// second all the same, with the lock file it took for the port removed.
TEST(ServiceHostile, AStopWhileThePortIsBeingOpenedEndsItAtOnce) {
    ASSERT_TRUE(TFakeModemDevice::Loaded());
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TFakeModemDevice device;
        device.HangOpen();
        QProcess service;
        service.setProcessEnvironment(device.Environment());
        service.setProcessChannelMode(QProcess::MergedChannels);
        service.start(DCF77D_PATH, {"--port", QString::fromStdString(device.Path())});
        ASSERT_TRUE(service.waitForStarted(5000));
        const QDeadlineTimer inOpen(10'000);
        while (!Contains(device.Events(), "open hangs") && !inOpen.hasExpired())
            QThread::msleep(10);
        ASSERT_TRUE(Contains(device.Events(), "open hangs"));
        struct stat info {};
        EXPECT_EQ(::lstat(LockPathOf(device).c_str(), &info), 0) << "taken for the open";

        QElapsedTimer sinceStop;
        sinceStop.start();
        ::kill(static_cast<pid_t>(service.processId()), signal);
        const bool ended = service.waitForFinished(5000);
        const qint64 stopMs = sinceStop.elapsed();
        if (!ended) {
            service.kill();
            service.waitForFinished();
        }
        if (!ended) ::unlink(LockPathOf(device).c_str()); // the killed one's
        ASSERT_TRUE(ended) << "the stop signal did not end it";
        EXPECT_LT(stopMs, 1000);
        EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(service.exitCode(), 0);
        EXPECT_TRUE(
            service.readAll().contains("stopped while the port was being opened: nothing held\n"));
        EXPECT_NE(::lstat(LockPathOf(device).c_str(), &info), 0) << "its lock file removed";
    }
}

// A hand-run dcf77d whose log goes to a reader that ends ("2>&1 | head -1"): SIGPIPE would end it
// holding the port, RTS and DTR on and its lock file left for others to trip over. The failed
// write is a stop instead, through the same release as SIGTERM.
TEST(ServiceHostile, ALogReaderThatGoesAwayStopsItThroughTheRelease) {
    ASSERT_TRUE(TFakeModemDevice::Loaded());
    TFakeModemDevice device;
    device.SetScript(GeneratedCapture(kE2eStartUnixMs, 30));
    QProcess shell;
    shell.setProcessEnvironment(device.Environment());
    // A reader that ends at once; the shell passes on dcf77d's own exit status.
    shell.start("bash", {"-c", R"("$@" 2>&1 | head -c 0; exit ${PIPESTATUS[0]})", "bash",
                         DCF77D_PATH, "--port", QString::fromStdString(device.Path())});
    ASSERT_TRUE(shell.waitForStarted(5000));
    const bool ended = shell.waitForFinished(10'000);
    if (!ended) {
        shell.kill();
        shell.waitForFinished();
    }
    EXPECT_TRUE(ended) << "it went on for nobody";
    EXPECT_EQ(shell.exitCode(), 0) << "141: ended by SIGPIPE";
    const std::vector<std::string> events = device.Events();
    EXPECT_EQ(events, (std::vector<std::string>{"open", "RTS 1 crtscts=0", "DTR 1 crtscts=0",
                                                "DTR 0 crtscts=0", "RTS 0 crtscts=0", "close"}));
    struct stat info {};
    EXPECT_NE(::lstat(LockPathOf(device).c_str(), &info), 0) << "its lock file removed";
    ::unlink(LockPathOf(device).c_str()); // left by one that did not release the port
}
