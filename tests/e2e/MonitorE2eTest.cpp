// The real program on the fake modem-line device, about 70 s of real time: a live minute shows
// its bits second by second, "OK " after its last second, and the decoded time at the next
// second 0. Followed through the program's trace of what its window shows after every frame
// event, and its screenshot at the end.

#include "FakeModemDevice.h"
#include "GeneratedSignal.h"
#include "TimeCode.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

constexpr int kRunSeconds = 70;

std::vector<QJsonObject> ReadTrace(const QString &path) {
    std::vector<QJsonObject> shown;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return shown;
    while (!in.atEnd())
        shown.push_back(QJsonDocument::fromJson(in.readLine()).object());
    return shown;
}

QString Text(const QJsonObject &shown, const char *control) {
    return shown.value(QLatin1String(control)).toString();
}

// The bit string of a whole frame: seconds 0 to 58 of the code, then the minute mark's "1".
QString FrameBits(const TTimeCodeBits &bits) {
    QStringList symbols;
    for (std::uint8_t bit : bits)
        symbols.append(QString::number(bit));
    symbols.append("1");
    return symbols.join('-');
}

} // namespace

TEST(MonitorE2e, LiveMinuteShowsItsBitsThenOkThenItsTime) {
    ASSERT_TRUE(TFakeModemDevice::Loaded());
    TFakeModemDevice device;
    device.SetScript(GeneratedCapture(kE2eStartUnixMs, kRunSeconds + 10));
    QTemporaryDir dir;
    const QString trace = dir.filePath("trace.jsonl");
    const QString screenshot = dir.filePath("window.png");

    QProcess monitor;
    QProcessEnvironment env = device.Environment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    monitor.setProcessEnvironment(env);
    monitor.setProcessChannelMode(QProcess::ForwardedChannels);
    monitor.start(DCF77_MONITOR_PATH,
                  {"--port", QString::fromStdString(device.Path()), "--trace", trace,
                   "--quit-after", QString::number(kRunSeconds), "--screenshot", screenshot});
    ASSERT_TRUE(monitor.waitForFinished((kRunSeconds + 60) * 1000));
    ASSERT_EQ(monitor.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(monitor.exitCode(), 0);

    const std::vector<QJsonObject> shown = ReadTrace(trace);
    ASSERT_FALSE(shown.empty());
    const TTimeCodeBits sent = EncodeTimeCode(CivilMinuteAt(kE2eMinuteUnixS + 60));

    // Bit by bit: the string grows by one symbol per second, each the bit that was sent.
    const auto complete = std::find_if(shown.begin(), shown.end(), [](const QJsonObject &s) {
        return Text(s, "lReceivingDatas") == "OK ";
    });
    ASSERT_NE(complete, shown.end());
    const QString frameBits = FrameBits(sent);
    for (int second = 0; second < 60; ++second) {
        const auto bit = std::find_if(shown.begin(), complete, [&](const QJsonObject &s) {
            return Text(s, "lReceivingDatas") == "NEW" &&
                   Text(s, "lDataNbr") == QString::number(second) &&
                   Text(s, "lDigitalData") == frameBits.left(2 * second + 1);
        });
        EXPECT_NE(bit, complete) << "second " << second;
    }
    EXPECT_EQ(Text(*complete, "lDigitalData"), frameBits);
    EXPECT_EQ(Text(*complete, "mDataInfo1").count('\n'), 29);
    EXPECT_EQ(Text(*complete, "mDataInfo2").count('\n'), 29);
    EXPECT_EQ(Text(*complete, "lPortStatus"), "Connected...");

    // At the next second 0, the minute that the frame announced.
    const auto next = std::find_if(complete, shown.end(), [](const QJsonObject &s) {
        return Text(s, "lReceivingDatas") == "NEW" && Text(s, "lDataNbr") == "0";
    });
    ASSERT_NE(next, shown.end());
    const TCivilMinute announced = CivilMinuteAt(kE2eMinuteUnixS + 60);
    const std::string_view weekday = DayNames[announced.DayOfWeek];
    EXPECT_EQ(Text(*next, "lDayOfWeek"), QString::fromLatin1(weekday.data(), weekday.size()));
    EXPECT_EQ(Text(*next, "lDay"), "07");
    EXPECT_EQ(Text(*next, "lMonth"), "07");
    EXPECT_EQ(Text(*next, "lYear"), QString::number(announced.Year));
    EXPECT_EQ(Text(*next, "lMonthStr"), "July");
    EXPECT_EQ(Text(*next, "lHour"), "14");
    EXPECT_EQ(Text(*next, "lMinute"), "01");
    EXPECT_EQ(Text(*next, "lSecond"), "00");
    EXPECT_EQ(Text(*next, "lDigitalData"), "0"); // the reset sequence has swept the frame away

    const QImage window(screenshot);
    EXPECT_EQ(window.size(), QSize(1381, 701));
}

// Asked to stop from outside (a session ending, Ctrl-C, its terminal closed), the window ends as
// when its user closes it: polling off, DTR then RTS dropped, the port closed, and the serial
// library's lock file gone, so that no other program or user finds the port locked afterwards.
TEST(MonitorE2e, AStopSignalReleasesThePortInOrder) {
    ASSERT_TRUE(TFakeModemDevice::Loaded());
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TFakeModemDevice device;
        device.SetScript("0 1\n");
        const std::string lockFile = "/var/lock/LCK.." + device.Path().substr(5);
        QProcess monitor;
        QProcessEnvironment env = device.Environment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        monitor.setProcessEnvironment(env);
        monitor.setProcessChannelMode(QProcess::ForwardedChannels);
        monitor.start(DCF77_MONITOR_PATH, {"--port", QString::fromStdString(device.Path())});
        ASSERT_TRUE(monitor.waitForStarted());
        // Powered: the port is open with both outputs raised.
        QDeadlineTimer deadline(20'000);
        while (!deadline.hasExpired() && device.Events().size() < 3)
            QThread::msleep(50);
        ASSERT_GE(device.Events().size(), 3u);
        ASSERT_EQ(::access(lockFile.c_str(), F_OK), 0) << "the port's lock file while it is held";

        ::kill(static_cast<pid_t>(monitor.processId()), signal);
        ASSERT_TRUE(monitor.waitForFinished(20'000));
        EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(monitor.exitCode(), 0);
        const std::vector<std::string> events = device.Events();
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
                  (std::vector<std::string>{"DTR 0 crtscts=0", "RTS 0 crtscts=0", "close"}));
        EXPECT_NE(::access(lockFile.c_str(), F_OK), 0) << lockFile << " left behind";
    }
}
