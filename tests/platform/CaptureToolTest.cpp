// dcf77-capture as a user runs it, on the preloaded fake device.

#include "Dcf77Records.h"
#include "FakeGpioChip.h"
#include "FakeModemDevice.h"
#include "LineCapture.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class CaptureTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TFakeModemDevice::Loaded())
            << "the fake modem device must be preloaded (LD_PRELOAD)";
    }

    // The assertion macro needs a function returning void. Its failure ends only this helper; the
    // caller then fails at its own wait, since no process is running.
    static void Start(QProcess &capture, const TFakeModemDevice &device, const QStringList &args) {
        capture.setProcessEnvironment(device.Environment());
        capture.start(DCF77_CAPTURE_PATH, args);
        ASSERT_TRUE(capture.waitForStarted());
    }
};

// Every line of a capture below its notes is "<tick> <mask>"; the masks, in order.
std::vector<int> MasksOf(const QByteArray &output) {
    static const QRegularExpression format(R"(^(\d+) (\d+)$)");
    std::vector<int> masks;
    for (const QByteArray &line : output.split('\n')) {
        if (line.isEmpty() || (masks.empty() && line.startsWith("# "))) continue;
        const QRegularExpressionMatch match = format.match(QString::fromLatin1(line));
        EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        masks.push_back(match.captured(2).toInt());
    }
    return masks;
}

} // namespace

TEST_F(CaptureTool, CommandLineAnswersOrRefusesWithTheUsageStatus) {
    struct Case {
        QStringList args;
        int exitCode;
        const char *out; // the start of standard output
        const char *err; // the start of standard error
    };
    const Case cases[] = {
        {{"--version"}, kCaptureExitOk, "dcf77-capture " DCF77_PROJECT_VERSION "\n", ""},
        {{"-v"}, kCaptureExitOk, "dcf77-capture " DCF77_PROJECT_VERSION "\n", ""},
        {{"--help"}, kCaptureExitOk, "Usage: ", ""},
        // Every refusal says what is wrong, then shows the usage.
        {{},
         kCaptureExitUsage,
         "",
         "dcf77-capture: PORT missing: name the port to record, e.g. /dev/ttyUSB0\nUsage: "},
        {{"COM1", "COM2"},
         kCaptureExitUsage,
         "",
         "dcf77-capture: one PORT at a time, not 2: COM1 COM2\nUsage: "},
        {{"--seconds", "0", "COM1"},
         kCaptureExitUsage,
         "",
         "dcf77-capture: --seconds wants a whole number of seconds from 1 to 4294967, not "
         "\"0\"\nUsage: "},
        {{"--seconds=4294968", "COM1"},
         kCaptureExitUsage,
         "",
         "dcf77-capture: --seconds wants a whole number of seconds from 1 to 4294967, not "
         "\"4294968\"\nUsage: "},
        {{"--bias", "up", "GPIO17"},
         kCaptureExitUsage,
         "",
         "dcf77-capture: --bias wants as-is, pull-up, pull-down or disabled, not \"up\"\nUsage: "},
        {{"--debounce-us", "100001", "GPIO17"},
         kCaptureExitUsage,
         "",
         "dcf77-capture: --debounce-us wants a whole number of microseconds from 0 to 100000, "
         "not \"100001\"\nUsage: "},
        {{"--active-low", "/dev/ttyUSB0"},
         kCaptureExitUsage,
         "",
         "dcf77-capture: --active-low, --bias and --debounce-us are for a GPIO line\nUsage: "},
        {{"--seconds", "ten", "COM1"}, kCaptureExitUsage, "", "dcf77-capture: --seconds wants"},
        {{"--seconds"},
         kCaptureExitUsage,
         "",
         "dcf77-capture: --seconds needs a number of seconds\nUsage: dcf77-capture [--seconds N] "
         "[--station S] PORT\nTry 'dcf77-capture --help'.\n"},
        {{"--station", "wwv", "COM1"},
         kCaptureExitUsage,
         "",
         "dcf77-capture: --station: no station \"wwv\" (did you mean wwvb?): dcf77, msf, wwvb, "
         "jjy40 or jjy60\nUsage: "},
        {{"--station", "jjy", "COM1"},
         kCaptureExitUsage,
         "",
         "dcf77-capture: --station: no station \"jjy\" (did you mean jjy40 or jjy60?)"},
        {{"--staton=msf", "COM1"},
         kCaptureExitUsage,
         "",
         "dcf77-capture: unknown option --staton (did you mean --station?)\nUsage: "},
        {{"--rate", "COM1"},
         kCaptureExitUsage,
         "",
         "dcf77-capture: unknown option --rate\nUsage: "},
        {{"--secnds", "10", "COM1"},
         kCaptureExitUsage,
         "",
         "dcf77-capture: unknown option --secnds (did you mean --seconds?)\nUsage: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess capture;
        capture.start(DCF77_CAPTURE_PATH, c.args);
        ASSERT_TRUE(capture.waitForFinished());
        EXPECT_EQ(capture.exitCode(), c.exitCode);
        EXPECT_TRUE(capture.readAllStandardOutput().startsWith(c.out));
        EXPECT_TRUE(capture.readAllStandardError().startsWith(c.err));
    }
}

TEST_F(CaptureTool, APortThatCannotBeOpenedEndsWithTheReason) {
    struct Case {
        const char *openError; // nullptr: the device does not exist at all
        const char *reason;
    };
    const Case cases[] = {
        {nullptr, ": no such port"},
        {"EACCES", ": permission denied - add the user to the dialout group"},
    };
    for (const Case &c : cases) {
        // Made in both cases, since the capture process takes its environment from it even when
        // the port it is given does not exist.
        TFakeModemDevice device;
        if (c.openError) device.FailOpenWith(c.openError);
        const std::string port = c.openError ? device.Path() : TFakeModemDevice::AbsentPath();
        QProcess capture;
        Start(capture, device, {QString::fromStdString(port)});
        ASSERT_TRUE(capture.waitForFinished());
        EXPECT_EQ(capture.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(capture.exitCode(), kCaptureExitPortError);
        // The whole of standard error is compared: a port error gives its reason alone, without
        // the usage text that follows a wrong command line.
        EXPECT_EQ(capture.readAllStandardError().toStdString(), port + c.reason + "\n");
        EXPECT_TRUE(capture.readAllStandardOutput().isEmpty());
    }
}

// What a program killed while it held the port leaves behind: a lock file whose holder is gone,
// in the sticky lock folder, where another user may not remove it. The refusal names the file,
// its owner and its holder, and says how to remove it; it does not send a member of dialout to
// join dialout.
TEST_F(CaptureTool, AStaleLockFileOfAnotherUserIsNamedWithItsHolder) {
    // Root is needed twice: to own the lock file, and to start the capture under another user.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: to leave a lock file as another user";
    TFakeModemDevice device;
    const pid_t gone = ::fork();
    // _exit ends the child at once, without running the exit handlers or flushing the buffers it
    // inherited from the test process.
    if (gone == 0) ::_exit(0);
    // Until it is waited for, an ended child remains as a zombie and its PID still counts as
    // existing, so the lock would not look stale.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone); // a PID that no longer runs
    // The zeroed buffer and the length of one less keep the name terminated even if it is cut
    // short.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string lockPath = "/var/lock/LCK.." + device.Path().substr(5);
    {
        // The inner scope closes the stream, so the file is completely written before the capture
        // looks at it.
        std::ofstream lock(lockPath);
        lock << gone << "\ndcf77-monitor\n" << host << "\n";
    }
    QProcess capture;
    capture.setProcessEnvironment(device.Environment());
    // In a sticky folder only root and the owners of the file or the folder may remove a file.
    // Running as nobody, without root's groups, makes the removal fail as it would for an ordinary
    // user.
    capture.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                              DCF77_CAPTURE_PATH, QString::fromStdString(device.Path())});
    ASSERT_TRUE(capture.waitForFinished());
    ::unlink(lockPath.c_str());
    EXPECT_EQ(capture.exitCode(), kCaptureExitPortError);
    EXPECT_EQ(capture.readAllStandardError().toStdString(),
              device.Path() + ": locked by " + lockPath +
                  ", a lock file of user root left behind " + "by PID " + std::to_string(gone) +
                  " (dcf77-monitor), which no longer runs; " +
                  "this user may not remove it - remove it: sudo rm " + lockPath + "\n");
}

// The notes at the top name the program, the port and the station, as a replay reads them back;
// the simulated signal plays the station asked for: WWVB's pulses are 0.2, 0.5 and 0.8 s long,
// DCF77's 0.1 and 0.2 s.
TEST_F(CaptureTool, TheNotesNameTheStationAndTheSimulatedSignalPlaysIt) {
    struct Case {
        QStringList station;
        const char *note;
        std::vector<int> pulseMs;
    };
    const Case cases[] = {
        {{}, "# station: dcf77", {100, 200}},
        {{"--station", "WWVB"}, "# station: wwvb", {200, 500, 800}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        QProcess capture;
        capture.start(DCF77_CAPTURE_PATH,
                      QStringList{"--seconds", "4", "Simulated signal"} + c.station);
        ASSERT_TRUE(capture.waitForFinished(20'000));
        EXPECT_EQ(capture.exitCode(), kCaptureExitOk) << capture.readAllStandardError().data();
        const QByteArray output = capture.readAllStandardOutput();
        EXPECT_TRUE(output.startsWith("# dcf77-capture " DCF77_PROJECT_VERSION
                                      "\n# port: Simulated signal\n" +
                                      QByteArray(c.note) + "\n"))
            << output.left(200).data();
        // The pulses wholly inside the capture, by their steps 5 ms apart.
        const std::vector<int> masks = MasksOf(output);
        const auto first = std::find(masks.begin(), masks.end(), 0);
        int run = 0;
        std::vector<int> lengths;
        for (auto at = first; at != masks.end(); ++at) {
            if (*at != 0) {
                ++run;
            } else if (run > 0) {
                lengths.push_back(run * 5);
                run = 0;
            }
        }
        ASSERT_GE(lengths.size(), 2u);
        for (const int length : lengths) {
            const bool near = std::any_of(c.pulseMs.begin(), c.pulseMs.end(),
                                          [&](int ms) { return std::abs(length - ms) <= 25; });
            EXPECT_TRUE(near) << length << " ms";
        }
    }
}

TEST_F(CaptureTool, AStopSignalReleasesTheLinesAndClosesThePort) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TFakeModemDevice device;
        device.SetScript("0 4\n");
        QProcess capture;
        Start(capture, device, {QString::fromStdString(device.Path())});
        // The first lines show that polling runs; they are flushed within a second.
        ASSERT_TRUE(capture.waitForReadyRead(10'000));
        ::kill(static_cast<pid_t>(capture.processId()), signal);
        ASSERT_TRUE(capture.waitForFinished());
        EXPECT_EQ(capture.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(capture.exitCode(), kCaptureExitOk) << signal;
        // Waiting for the first output did not consume it, so this reads everything from the start
        // of the capture.
        const std::vector<int> masks = MasksOf(capture.readAllStandardOutput());
        // Checked separately because all_of is true for an empty list.
        EXPECT_FALSE(masks.empty());
        EXPECT_TRUE(std::all_of(masks.begin(), masks.end(), [](int m) { return m == LineDCD; }));
        // The lines are released in the reverse order of being raised, and the close comes last,
        // whichever signal ended the program.
        EXPECT_EQ(device.Events(),
                  (std::vector<std::string>{"open", "RTS 1 crtscts=0", "DTR 1 crtscts=0",
                                            "DTR 0 crtscts=0", "RTS 0 crtscts=0", "close"}))
            << signal;
    }
}

TEST_F(CaptureTool, AnUnpluggedDeviceEndsTheCaptureWithItsReason) {
    TFakeModemDevice device;
    device.SetScript("0 1\n");
    // Armed before the capture starts, so that the device it opens is one that can vanish later.
    device.ArmVanishing();
    QProcess capture;
    Start(capture, device, {QString::fromStdString(device.Path())});
    // Output proves that the port is open and being polled, so the vanishing hits a running
    // capture and not its start.
    ASSERT_TRUE(capture.waitForReadyRead(10'000));
    device.Vanish();
    ASSERT_TRUE(capture.waitForFinished());
    EXPECT_EQ(capture.exitCode(), kCaptureExitPortError);
    EXPECT_EQ(capture.readAllStandardError().toStdString(), device.Path() + ": device gone\n");
    const std::vector<int> masks = MasksOf(capture.readAllStandardOutput());
    ASSERT_FALSE(masks.empty());
    // The script holds mask 1 throughout, so a final 0 can come only from the lost device: the
    // lines are recorded as inactive before the program ends.
    EXPECT_EQ(masks.back(), 0);
}

// A GPIO line is recorded as a serial port is, its level as CTS, active-low as asked; the line is
// released at the end.
TEST_F(CaptureTool, AGpioLineIsRecordedAsCts) {
    for (const bool activeLow : {false, true}) {
        SCOPED_TRACE(activeLow ? "active-low" : "active-high");
        TFakeGpioChip chip;
        chip.SetScript("0 0\n300.25 1\n500.5 0\n");
        QProcess capture;
        capture.setProcessEnvironment(chip.Environment());
        QStringList args{QString::fromStdString(chip.LineSpec()), "--seconds", "1"};
        if (activeLow) args << "--active-low";
        capture.start(DCF77_CAPTURE_PATH, args);
        ASSERT_TRUE(capture.waitForFinished(10'000));
        EXPECT_EQ(capture.exitCode(), kCaptureExitOk) << capture.readAllStandardError().data();
        std::vector<int> masks = MasksOf(capture.readAllStandardOutput());
        masks.erase(std::unique(masks.begin(), masks.end()), masks.end());
        const int rest = activeLow ? LineCTS : 0;
        EXPECT_EQ(masks, (std::vector<int>{rest, LineCTS - rest, rest}));
        EXPECT_EQ(chip.Events().back(), "release 17");
    }
}

// Every write of the capture is checked: a full disk, or a reader that has gone ("| head -1",
// whose SIGPIPE would otherwise end the program holding the port and its lock file), ends the
// capture with its reason, through the same release as its end.
TEST_F(CaptureTool, AnOutputThatCannotBeWrittenEndsTheCaptureWithItsReason) {
    struct Case {
        const char *name;
        bool toFull; // else a pipe whose reader has gone
        const char *reason;
    };
    const Case cases[] = {
        {"a full disk", true, "No space left on device"},
        {"a reader that has gone", false, "Broken pipe"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFakeModemDevice device;
        device.SetScript("0 4\n");
        QProcess capture;
        const QStringList args = {QString::fromStdString(device.Path()), "--seconds", "20"};
        capture.setProcessEnvironment(device.Environment());
        if (c.toFull) {
            capture.setStandardOutputFile("/dev/full");
            capture.start(DCF77_CAPTURE_PATH, args);
        } else {
            // A reader that ends at once; the shell passes on the capture's own exit status.
            capture.start("bash", QStringList{"-c", R"("$@" | head -c 0; exit ${PIPESTATUS[0]})",
                                              "bash", DCF77_CAPTURE_PATH} +
                                      args);
        }
        ASSERT_TRUE(capture.waitForStarted());
        const std::string lockPath = "/var/lock/LCK.." + device.Path().substr(5);
        const bool ended = capture.waitForFinished(10'000);
        if (!ended) {
            capture.kill();
            capture.waitForFinished();
        }
        EXPECT_TRUE(ended) << "it went on writing for nothing";
        EXPECT_EQ(capture.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(capture.exitCode(), kCaptureExitOutputError);
        EXPECT_EQ(capture.readAllStandardError().toStdString(),
                  std::string("dcf77-capture: cannot write the capture: ") + c.reason + "\n");
        EXPECT_EQ(device.Events(),
                  (std::vector<std::string>{"open", "RTS 1 crtscts=0", "DTR 1 crtscts=0",
                                            "DTR 0 crtscts=0", "RTS 0 crtscts=0", "close"}));
        struct stat info {};
        EXPECT_NE(::lstat(lockPath.c_str(), &info), 0) << "its lock file removed";
        ::unlink(lockPath.c_str()); // left by a program that did not release the port
    }
}
