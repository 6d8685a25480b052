// A capture of a generated signal from the fake device, as a user would record a receiver, and
// its replay: dcf77-replay must decode it into the generated minute. About 66 seconds.

#include "Dcf77Records.h"
#include "FakeModemDevice.h"
#include "GeneratedSignal.h"
#include "LineCapture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

// The capture program runs in real time on the fake device and writes to a file, which the replay
// program then reads without any device. Both are separate processes, so exit codes and output are
// all the test sees.
TEST(CaptureReplay, ACaptureOfAGeneratedSignalReplaysIntoItsMinute) {
#ifndef DCF77_REPLAY_PATH
    GTEST_SKIP() << "dcf77-replay is not built";
#else
    ASSERT_TRUE(TFakeModemDevice::Loaded());
    TFakeModemDevice device;
    device.SetScript(GeneratedCapture(kE2eStartUnixMs, kE2eSeconds));
    QTemporaryDir dir;
    const QString captureFile = dir.filePath("capture.txt");

    QProcess capture;
    // Only the capture needs the fake device's environment; the replay works from the file alone.
    capture.setProcessEnvironment(device.Environment());
    capture.setStandardOutputFile(captureFile);
    capture.start(DCF77_CAPTURE_PATH, {QString::fromStdString(device.Path()), "--seconds", "66"});
    // The wait is well above the 66 seconds that the recording itself takes.
    ASSERT_TRUE(capture.waitForFinished(120'000));
    ASSERT_EQ(capture.exitCode(), kCaptureExitOk) << capture.readAllStandardError().toStdString();

    QProcess replay;
    replay.start(DCF77_REPLAY_PATH, {"--year", QString::number(kBuildYear), captureFile});
    ASSERT_TRUE(replay.waitForFinished(60'000));
    ASSERT_EQ(replay.exitCode(), 0) << replay.readAllStandardError().toStdString();

    std::optional<QJsonObject> time;
    for (const QByteArray &line : replay.readAllStandardOutput().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        // The default of -1 keeps an empty line or an event without a Status from passing as
        // status 0. The first complete frame is taken.
        if (event.value("Status").toInt(-1) == StatusComplete) {
            time = event.value("Time").toObject();
            break;
        }
    }
    ASSERT_TRUE(time) << "no complete frame in the replay";
    // A DCF77 frame announces the minute that begins when it ends, so one sent during 11:59
    // carries 12:00, hence the 60 seconds.
    const TCivilMinute expected = CivilMinuteAt(kE2eMinuteUnixS + 60);
    EXPECT_EQ(time->value("AllOk").toInt(), 1);
    EXPECT_EQ(time->value("Minute").toInt(), expected.Minute);
    EXPECT_EQ(time->value("Hour").toInt(), expected.Hour);
    EXPECT_EQ(time->value("Day").toInt(), expected.Day);
    EXPECT_EQ(time->value("Month").toInt(), expected.Month);
    EXPECT_EQ(time->value("Year").toInt(), expected.Year);
#endif
}
