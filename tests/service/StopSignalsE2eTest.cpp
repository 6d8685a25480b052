// dcf77d ended from outside by each of its stop signals, on the fake device: DTR, then RTS
// dropped, the port closed, its lock file gone, exit status 0, and the status and metrics files
// left saying that it stopped.

#include "FakeModemDevice.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

TEST(Dcf77dStopSignals, EachReleasesThePortInOrder) {
    ASSERT_TRUE(TFakeModemDevice::Loaded());
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TFakeModemDevice device;
        device.SetScript("0 1\n");
        const std::string lockFile = "/var/lock/LCK.." + device.Path().substr(5);
        QTemporaryDir folder;
        const QString status = folder.filePath("status.json"), metrics = folder.filePath("m.prom");
        QProcess service;
        service.setProcessEnvironment(device.Environment());
        service.start(DCF77D_PATH, {"--port", QString::fromStdString(device.Path()), "--status",
                                    status, "--metrics", metrics});
        ASSERT_TRUE(service.waitForStarted());
        // Polling: the port is open with both outputs raised.
        QDeadlineTimer deadline(20'000);
        while (!deadline.hasExpired() && device.Events().size() < 3)
            QThread::msleep(50);
        ASSERT_GE(device.Events().size(), 3u);

        ::kill(static_cast<pid_t>(service.processId()), signal);
        ASSERT_TRUE(service.waitForFinished(20'000));
        EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(service.exitCode(), 0);
        const std::vector<std::string> events = device.Events();
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
                  (std::vector<std::string>{"DTR 0 crtscts=0", "RTS 0 crtscts=0", "close"}));
        EXPECT_NE(::access(lockFile.c_str(), F_OK), 0) << lockFile << " left behind";
        EXPECT_TRUE(service.readAllStandardError().contains("stopped: port released"));
        QFile statusFile(status), metricsFile(metrics);
        ASSERT_TRUE(statusFile.open(QIODevice::ReadOnly));
        ASSERT_TRUE(metricsFile.open(QIODevice::ReadOnly));
        EXPECT_TRUE(statusFile.readAll().startsWith("{\"state\":\"stopped\","));
        const QByteArray lines = metricsFile.readAll();
        EXPECT_TRUE(lines.contains("\ndcf77_up 0\n")) << lines.toStdString();
        EXPECT_TRUE(lines.contains("\ndcf77_lock_state{state=\"searching\"} 0\n"));
    }
}
