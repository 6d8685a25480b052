// dcf77d on the fake modem-line device for a few seconds, without a time service: the port
// runner in each mode the driver allows, its turn to polling where the driver takes the wait but
// never wakes, its clean stop and a vanished device. Short enough for
// every run of the suite, and for ThreadSanitizer, which watches the port runner, the poll thread
// and the edge waiter here (the child inherits TSAN_OPTIONS and fails on a report).

#include "FakeModemDevice.h"
#include "GeneratedSignal.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct TRunOutcome {
    int ExitCode = -1;
    QByteArray Output;
    std::vector<std::string> DeviceEvents;
};

// Starts dcf77d on a device playing generated signal, lets it run, then either stops it as a
// service manager does or unplugs the device.
TRunOutcome RunFor(TFakeModemDevice &device, int ms, bool unplug) {
    device.SetScript(GeneratedCapture(kE2eStartUnixMs, 30));
    if (unplug) device.ArmVanishing();
    QProcess service;
    service.setProcessEnvironment(device.Environment());
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start(DCF77D_PATH, {"--port", QString::fromStdString(device.Path())});
    EXPECT_TRUE(service.waitForStarted(5000));
    QThread::msleep(static_cast<unsigned long>(ms));
    if (unplug)
        device.Vanish();
    else
        service.terminate();
    EXPECT_TRUE(service.waitForFinished(10000));
    return {service.exitCode(), service.readAll(), device.Events()};
}

const std::vector<std::string> kReleased = {"DTR 0 crtscts=0", "RTS 0 crtscts=0", "close"};

bool EndsReleased(const std::vector<std::string> &events) {
    return events.size() >= kReleased.size() &&
           std::equal(kReleased.begin(), kReleased.end(), events.end() - kReleased.size());
}

} // namespace

TEST(ServicePort, EachDriverIsUsedInTheModeItAllowsAndReleasedInOrder) {
    ASSERT_TRUE(TFakeModemDevice::Loaded());
    struct Case {
        const char *name;
        void (*configure)(TFakeModemDevice &);
        const char *mode;
        bool fallsBack; // a driver that takes the wait but never wakes is found, and polled
    };
    const Case cases[] = {
        {"waits", [](TFakeModemDevice &) {}, "; waits for line changes", false},
        {"refuses", [](TFakeModemDevice &device) { device.RefuseLineWaits(); },
         "; polls every 5 ms (the driver counts no line changes (Invalid argument))", false},
        {"never wakes", [](TFakeModemDevice &device) { device.NeverEndLineWaits(); },
         "; waits for line changes", true},
    };
    const char *fallBack = "dcf77-poll: a line showed a level that no change announced: polls "
                           "every 5 ms from now on";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFakeModemDevice device;
        c.configure(device);
        const TRunOutcome run = RunFor(device, 2500, false);
        EXPECT_EQ(run.ExitCode, 0) << run.Output.constData();
        EXPECT_EQ(run.Output.count(c.mode), 1) << run.Output.constData();
        EXPECT_EQ(run.Output.count(fallBack), c.fallsBack ? 1 : 0) << run.Output.constData();
        EXPECT_TRUE(run.Output.contains("stopped: port released")) << run.Output.constData();
        EXPECT_TRUE(EndsReleased(run.DeviceEvents));
    }
}

TEST(ServicePort, AVanishedDeviceIsReportedOnceInEitherMode) {
    ASSERT_TRUE(TFakeModemDevice::Loaded());
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "polling" : "waiting");
        TFakeModemDevice device;
        if (refuse) device.RefuseLineWaits();
        const TRunOutcome run = RunFor(device, 1500, true);
        EXPECT_EQ(run.ExitCode, 1) << run.Output.constData();
        EXPECT_EQ(run.Output.count("device gone"), 1) << run.Output.constData();
        EXPECT_TRUE(run.Output.contains("stopped: the port is gone")) << run.Output.constData();
    }
}

// The station the lock reads, named where a user looks first: the log's line at the port's open,
// the status file and the metrics file (here those a stop leaves).
TEST(ServicePort, TheStationIsNamedInTheLogTheStatusAndTheMetrics) {
    ASSERT_TRUE(TFakeModemDevice::Loaded());
    struct TCase {
        QStringList Station; // the option, none for the default
        const char *Name, *Title;
    };
    const TCase cases[] = {
        {{}, "dcf77", "DCF77 (77.5 kHz, Mainflingen, Germany)"},
        {{"--station", "wwvb"}, "wwvb", "WWVB (60 kHz, Fort Collins, United States)"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        TFakeModemDevice device;
        device.SetScript(GeneratedCapture(kE2eStartUnixMs, 30));
        QProcess service;
        service.setProcessEnvironment(device.Environment());
        service.setProcessChannelMode(QProcess::MergedChannels);
        service.start(DCF77D_PATH, QStringList{"--port", QString::fromStdString(device.Path()),
                                               "--status", dir.filePath("status.json"), "--metrics",
                                               dir.filePath("dcf77.prom")} +
                                       c.Station);
        ASSERT_TRUE(service.waitForStarted(5000));
        QThread::msleep(1500);
        service.terminate();
        ASSERT_TRUE(service.waitForFinished(10000));
        const QString log = QString::fromUtf8(service.readAll());
        EXPECT_TRUE(log.contains(QString::fromStdString(device.Path()) + " open, reading " +
                                 c.Title + ": searching for the second"))
            << log.toStdString();
        QFile status(dir.filePath("status.json")), metrics(dir.filePath("dcf77.prom"));
        ASSERT_TRUE(status.open(QIODevice::ReadOnly)) << log.toStdString();
        ASSERT_TRUE(metrics.open(QIODevice::ReadOnly)) << log.toStdString();
        EXPECT_TRUE(status.readAll().contains(
            QString("\"station\":\"%1\",\"station_title\":\"%2\"").arg(c.Name, c.Title).toUtf8()));
        EXPECT_TRUE(metrics.readAll().contains(
            QString("\ndcf77_station_info{station=\"%1\",title=\"%2\"} 1\n")
                .arg(c.Name, c.Title)
                .toUtf8()));
    }
}
