#include "BlockSerial.h"
#include "PortLockFile.h"

#include "Dcf77Decoder.h"
#include "FakeModemDevice.h"
#include "SerialTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

class BlockSerial : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TFakeModemDevice::Loaded())
            << "the fake modem device must be preloaded (LD_PRELOAD)";
    }
};

bool Contains(const std::vector<std::string> &events, const std::string &event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

} // namespace

TEST_F(BlockSerial, ReportsTheOpenAndEveryCloseWithTheDevicePath) {
    TFakeModemDevice device;
    TStatusTexts status;
    {
        TBlockSerial serial;
        status.Attach(serial);
        serial.Connect(device.Path());
        EXPECT_TRUE(serial.IsOpen());
        EXPECT_EQ(serial.LastError(), "");
        serial.CloseSocket();
        EXPECT_FALSE(serial.IsOpen());
    }
    EXPECT_EQ(status.Texts,
              (std::vector<std::string>{"Connect " + device.Path(), "Close " + device.Path(),
                                        "Close " + device.Path()}));

    TStatusTexts neverOpened;
    const std::string absent = TFakeModemDevice::AbsentPath();
    {
        TBlockSerial serial;
        neverOpened.Attach(serial);
        serial.Connect(absent);
        serial.CloseSocket();
    }
    EXPECT_EQ(neverOpened.Texts, (std::vector<std::string>{"Close " + absent, "Close " + absent}));
}

TEST_F(BlockSerial, AComNameOpensTheBuiltInPortOfThatNumber) {
    TFakeModemDevice device("/dev/ttyS98");
    TStatusTexts status;
    TBlockSerial serial;
    status.Attach(serial);
    serial.Connect("COM99");
    EXPECT_TRUE(serial.IsOpen());
    EXPECT_EQ(serial.Device(), "/dev/ttyS98");
    EXPECT_EQ(status.Texts, std::vector<std::string>{"Connect /dev/ttyS98"});
}

TEST_F(BlockSerial, AFailedOpenSaysWhyAndReadsAllLinesInactive) {
    struct Case {
        const char *error;
        const char *text;
    };
    const Case cases[] = {
        {"ENOENT", ": no such port"},
        {"ENODEV", ": no such port"},
        {"EIO", ": no such port"}, // a built-in port without its UART
        {"EACCES", ": permission denied - add the user to the dialout group"},
        {"EBUSY", ": busy"},
    };
    for (const Case &c : cases) {
        TFakeModemDevice device;
        device.SetScript("0 15\n");
        device.FailOpenWith(c.error);
        const int requests = TFakeModemDevice::StatusRequests();
        TBlockSerial serial;
        serial.Connect(device.Path());
        EXPECT_FALSE(serial.IsOpen()) << c.error;
        EXPECT_EQ(serial.LastError(), device.Path() + c.text) << c.error;
        EXPECT_EQ(ReadLines(serial), 0) << c.error;
        serial.SetRTS(true);
        EXPECT_EQ(TFakeModemDevice::StatusRequests(), requests) << c.error;
    }
}

TEST_F(BlockSerial, APortThatAnotherProgramHoldsIsBusy) {
    TFakeModemDevice device;
    device.SetScript("0 1\n");
    {
        // A program like ours, which takes the serial library's lock file.
        TBlockSerial first, second;
        first.Connect(device.Path());
        second.Connect(device.Path());
        ASSERT_TRUE(first.IsOpen());
        EXPECT_FALSE(second.IsOpen());
        // Named with its holder, from the lock file: here this very process.
        const std::string error = second.LastError();
        EXPECT_EQ(error.rfind(device.Path() + ": busy - held by ", 0), 0u) << error;
        EXPECT_NE(error.find("(PID " + std::to_string(::getpid()) + ", user "), std::string::npos)
            << error;
        EXPECT_NE(error.find("; lock file /var/lock/LCK.." + device.Path().substr(5) + ")"),
                  std::string::npos)
            << error;
        EXPECT_TRUE(first.CTS()) << "the first owner keeps the port";
    }
    {
        // A program without lock files that took the port for itself.
        const int fd = ::open(device.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ioctl(fd, TIOCEXCL), 0);
        TBlockSerial serial;
        serial.Connect(device.Path());
        EXPECT_FALSE(serial.IsOpen());
        EXPECT_EQ(serial.LastError(), device.Path() + ": busy");
        ::close(fd);
    }
}

TEST_F(BlockSerial, DrivesRtsOnAPortLeftInHardwareFlowControl) {
    TFakeModemDevice device;
    device.LeaveInHardwareFlowControl();
    {
        const int fd = ::open(device.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios tio{};
        ASSERT_EQ(::tcgetattr(fd, &tio), 0);
        ASSERT_NE(tio.c_cflag & CRTSCTS, 0u) << "the fake must start in hardware flow control";
        ::close(fd);
    }
    TBlockSerial serial;
    serial.Connect(device.Path());
    ASSERT_TRUE(serial.IsOpen());
    serial.SetRTS(true);
    serial.SetDTR(true);
    const std::vector<std::string> events = device.Events();
    EXPECT_TRUE(Contains(events, "RTS 1 crtscts=0")) << testing::PrintToString(events);
    EXPECT_TRUE(Contains(events, "DTR 1 crtscts=0")) << testing::PrintToString(events);
}

TEST_F(BlockSerial, EachReadGivesItsOwnModemLine) {
    for (const std::uint8_t line : {LineCTS, LineDSR, LineDCD, LineRI}) {
        TFakeModemDevice device;
        device.SetScript(QByteArray("0 ") + QByteArray::number(line) + "\n");
        TBlockSerial serial;
        serial.Connect(device.Path());
        serial.SetRTS(true);
        serial.SetDTR(true);
        EXPECT_EQ(ReadLines(serial), line);
    }
}

TEST_F(BlockSerial, APollingStepAsksTheDeviceOnce) {
    TFakeModemDevice device;
    device.SetScript("0 1\n");
    // The snapshot ages by the steps' own clock, 5 ms a step, and stands still within a step.
    std::uint32_t ticks = 1000;
    TBlockSerial serial([&ticks] { return std::int64_t{ticks} * 1000; });
    serial.Connect(device.Path());
    ASSERT_TRUE(serial.IsOpen());
    TDcf77Decoder decoder(serial, {[&ticks] { return ticks += 5; }, [] { return 2026; }});
    const int before = TFakeModemDevice::StatusRequests();
    constexpr int kSteps = 50;
    for (int i = 0; i < kSteps; ++i)
        decoder.TimerTick();
    EXPECT_EQ(TFakeModemDevice::StatusRequests() - before, kSteps);
}

TEST_F(BlockSerial, AVanishedDeviceIsAskedOnceThenReadsInactive) {
    TFakeModemDevice device;
    device.SetScript("0 1\n");
    device.ArmVanishing();
    TStatusTexts status;
    std::int64_t nowUs = 0;
    TBlockSerial serial([&nowUs] { return nowUs; });
    status.Attach(serial);
    serial.Connect(device.Path());
    serial.SetRTS(true);
    ASSERT_TRUE(serial.CTS());

    device.Vanish();
    nowUs += 5000; // the next step: the snapshot of the lines is too old to serve it
    const int requests = TFakeModemDevice::StatusRequests();
    const int failures = TFakeModemDevice::FailedRequests();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(ReadLines(serial), 0);
    serial.SetDTR(false);
    serial.SetRTS(false);
    EXPECT_EQ(TFakeModemDevice::FailedRequests() - failures, 1);
    EXPECT_EQ(TFakeModemDevice::StatusRequests() - requests, 1);
    EXPECT_EQ(serial.LastError(), device.Path() + ": device gone");

    serial.CloseSocket();
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_EQ(status.Texts.back(), "Close " + device.Path());
}

TEST_F(BlockSerial, AVanishedDeviceThatComesBackWorksAgainOnceReopened) {
    TFakeModemDevice device;
    device.SetScript("0 2\n");
    device.ArmVanishing();
    std::int64_t nowUs = 0;
    TBlockSerial serial([&nowUs] { return nowUs; });
    serial.Connect(device.Path());
    ASSERT_TRUE(serial.DSR());
    device.Vanish();
    nowUs += 5000;
    EXPECT_EQ(ReadLines(serial), 0);
    EXPECT_EQ(serial.LastError(), device.Path() + ": device gone");

    serial.CloseSocket();
    device.Replug();
    serial.Connect(device.Path());
    ASSERT_TRUE(serial.IsOpen());
    EXPECT_EQ(serial.LastError(), "");
    EXPECT_EQ(ReadLines(serial), LineDSR);
}

TEST_F(BlockSerial, APortWithoutModemLinesSaysSoOnce) {
    // A pseudo-terminal opens like a serial port but knows no modem lines.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string path = ::ptsname(master);
    {
        TBlockSerial serial;
        serial.Connect(path);
        ASSERT_TRUE(serial.IsOpen()) << serial.LastError();
        serial.SetRTS(true);
        const std::string reason = serial.LastError();
        EXPECT_TRUE(reason.starts_with(path + ": ")) << reason;
        EXPECT_NE(reason, path + ": device gone");
        EXPECT_EQ(ReadLines(serial), 0);
        EXPECT_EQ(serial.LastError(), reason);
    }
    ::close(master);
}

// The lock folder is every user's: whatever someone planted at the port's lock file's name is
// refused as no lock file, at once, without being opened, followed or read, and left where it is.
// (The serial library itself would wait on the FIFO for ever and read the link to /dev/zero until
// memory ran out.)
TEST_F(BlockSerial, WhatIsPlantedAtTheLockFilesNameIsRefusedUnread) {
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
             const int sized = fd < 0 ? -1 : ::ftruncate(fd, 100'000'000);
             if (fd >= 0) ::close(fd);
             return sized;
         },
         "a file of 100000000 bytes (a lock file has at most 1024 bytes)"},
        {"a folder", [](const char *path) { return ::mkdir(path, 0755); }, "a folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFakeModemDevice device;
        const std::string lockPath = "/var/lock/LCK.." + device.Path().substr(5);
        ASSERT_EQ(c.plant(lockPath.c_str()), 0) << std::strerror(errno);
        TBlockSerial serial;
        auto connected = std::async(std::launch::async, [&] { serial.Connect(device.Path()); });
        const bool returned =
            connected.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        // Lets each open that waits on the FIFO go on, to end the test.
        for (int i = 0; !returned && i < 300; ++i) {
            const int writer = ::open(lockPath.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            if (connected.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready)
                break;
        }
        connected.wait();
        EXPECT_TRUE(returned) << "the open waited on what was planted";
        EXPECT_FALSE(serial.IsOpen());
        EXPECT_EQ(serial.LastError(),
                  device.Path() + ": " + lockPath + ", where the port's lock file goes, is " +
                      c.kind + ", of user " + ::getpwuid(::geteuid())->pw_name +
                      ": not a lock file, not opened - remove it: sudo rm " + lockPath);
        struct stat info {};
        EXPECT_EQ(::lstat(lockPath.c_str(), &info), 0) << "left where it is";
        if (S_ISDIR(info.st_mode))
            ::rmdir(lockPath.c_str());
        else
            ::unlink(lockPath.c_str());
    }
}

// The program line of a lock file is whatever its writer put there: a terminal's escape
// sequence, a carriage return, a thousand characters. Shown as printable text, and cut.
TEST_F(BlockSerial, ALockFilesProgramIsShownAsPrintableTextAndCut) {
    TFakeModemDevice device;
    const std::string lockPath = "/var/lock/LCK.." + device.Path().substr(5);
    {
        // This process as the holder, on another host: the serial library takes the lock as held.
        std::ofstream lock(lockPath);
        lock << ::getpid() << "\n\x1b]0;owned\x07\r" << std::string(900, 'A') << "\nelsewhere\n";
    }
    TBlockSerial serial;
    serial.Connect(device.Path());
    ::unlink(lockPath.c_str());
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_EQ(serial.LastError(), device.Path() + ": busy - held by ?]0;owned??" +
                                      std::string(kPortLockProgramShown - 11, 'A') + "... (PID " +
                                      std::to_string(::getpid()) + ", user " +
                                      ::getpwuid(::geteuid())->pw_name + "; lock file " + lockPath +
                                      ")");
}

// A refused lock says what it is: whose lock file, for which program, whether that still runs,
// and how to be rid of one left behind.
TEST(PortLockFile, ARefusedLockIsNamedWithItsHolder) {
    struct Case {
        TPortLock lock;
        const char *text;
    };
    const Case cases[] = {
        {{"/run/lock/LCK..ttyS0", "alice", 4242, "dcf77-monitor", true, ""},
         "/dev/ttyS0: busy - held by dcf77-monitor (PID 4242, user alice; lock file "
         "/run/lock/LCK..ttyS0)"},
        {{"/run/lock/LCK..ttyS0", "alice", 4242, "dcf77-monitor", false, ""},
         "/dev/ttyS0: locked by /run/lock/LCK..ttyS0, a lock file of user alice left behind by "
         "PID 4242 (dcf77-monitor), which no longer runs; this user may not remove it - remove "
         "it: sudo rm /run/lock/LCK..ttyS0"},
        {{"/run/lock/LCK..ttyS0", "alice", 0, "", false, ""},
         "/dev/ttyS0: locked by /run/lock/LCK..ttyS0, a lock file of user alice naming no "
         "program; this user may not remove it - remove it: sudo rm /run/lock/LCK..ttyS0"},
        {{"/run/lock/LCK..ttyS0", "mallory", 0, "", false, "a FIFO"},
         "/dev/ttyS0: /run/lock/LCK..ttyS0, where the port's lock file goes, is a FIFO, of user "
         "mallory: not a lock file, not opened - remove it: sudo rm /run/lock/LCK..ttyS0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PortLockText("/dev/ttyS0", c.lock), c.text);
}
