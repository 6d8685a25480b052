// dcf77-capture as a user runs it, on the preloaded fake device.

#include "Dcf77Records.h"
#include "FakeModemDevice.h"
#include "LineCapture.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

class CaptureTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TFakeModemDevice::Loaded())
            << "the fake modem device must be preloaded (LD_PRELOAD)";
    }

    static void Start(QProcess &capture, const TFakeModemDevice &device, const QStringList &args) {
        capture.setProcessEnvironment(device.Environment());
        capture.start(DCF77_CAPTURE_PATH, args);
        ASSERT_TRUE(capture.waitForStarted());
    }
};

// Every line of a capture is "<tick> <mask>"; the masks, in order.
std::vector<int> MasksOf(const QByteArray &output) {
    static const QRegularExpression format(R"(^(\d+) (\d+)$)");
    std::vector<int> masks;
    for (const QByteArray &line : output.split('\n')) {
        if (line.isEmpty()) continue;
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
        {{}, kCaptureExitUsage, "", "Usage: "},
        {{"COM1", "COM2"}, kCaptureExitUsage, "", "Usage: "},
        {{"--seconds", "0", "COM1"}, kCaptureExitUsage, "", "Usage: "},
        {{"--rate", "COM1"}, kCaptureExitUsage, "", "dcf77-capture: Unknown option 'rate'.\n"},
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
        TFakeModemDevice device;
        if (c.openError) device.FailOpenWith(c.openError);
        const std::string port = c.openError ? device.Path() : TFakeModemDevice::AbsentPath();
        QProcess capture;
        Start(capture, device, {QString::fromStdString(port)});
        ASSERT_TRUE(capture.waitForFinished());
        EXPECT_EQ(capture.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(capture.exitCode(), kCaptureExitPortError);
        EXPECT_EQ(capture.readAllStandardError().toStdString(), port + c.reason + "\n");
        EXPECT_TRUE(capture.readAllStandardOutput().isEmpty());
    }
}

TEST_F(CaptureTool, AStopSignalReleasesTheLinesAndClosesThePort) {
    for (const int signal : {SIGINT, SIGTERM}) {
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
        const std::vector<int> masks = MasksOf(capture.readAllStandardOutput());
        EXPECT_FALSE(masks.empty());
        EXPECT_TRUE(std::all_of(masks.begin(), masks.end(), [](int m) { return m == LineDCD; }));
        EXPECT_EQ(device.Events(),
                  (std::vector<std::string>{"open", "RTS 1 crtscts=0", "DTR 1 crtscts=0",
                                            "DTR 0 crtscts=0", "RTS 0 crtscts=0", "close"}))
            << signal;
    }
}

TEST_F(CaptureTool, AnUnpluggedDeviceEndsTheCaptureWithItsReason) {
    TFakeModemDevice device;
    device.SetScript("0 1\n");
    device.ArmVanishing();
    QProcess capture;
    Start(capture, device, {QString::fromStdString(device.Path())});
    ASSERT_TRUE(capture.waitForReadyRead(10'000));
    device.Vanish();
    ASSERT_TRUE(capture.waitForFinished());
    EXPECT_EQ(capture.exitCode(), kCaptureExitPortError);
    EXPECT_EQ(capture.readAllStandardError().toStdString(), device.Path() + ": device gone\n");
    const std::vector<int> masks = MasksOf(capture.readAllStandardOutput());
    ASSERT_FALSE(masks.empty());
    EXPECT_EQ(masks.back(), 0);
}
