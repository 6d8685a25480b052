#pragma once

// A real chronyd, Debian's, unpacked into the build tree (tests/CMakeLists.txt), with one SOCK
// reference clock, and dcf77d feeding it from the fake modem-line device playing a generated signal
// in step with the computer's real clock: for the end-to-end test and the service benchmark. Both
// processes are stopped when their objects go, however a test ends.

#include "FakeGpioChip.h"
#include "FakeModemDevice.h"
#include "GeneratedSignal.h"
#include "WithoutClockRight.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <pwd.h>
#include <unistd.h>
#include <vector>

inline std::int64_t RealtimeMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

inline QString CurrentUser() {
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("root");
}

// Stops a child process however the test ends.
inline void Stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// chronyd in a folder of its own, in the foreground, leaving the clock alone (-x), serving
// chronyc on a unix socket only (no NTP port, no UDP command port), with one SOCK reference
// clock.
class TChronyd {
public:
    // With logRefclocks, every sample chronyd takes goes to refclocks.log in its folder;
    // refclockOptions are added to the reference clock's line (such as "offset 12.5"), whose
    // reference id is the station's (DCF, MSF, WWVB, JJY) as docs/time-service.md gives it.
    explicit TChronyd(bool logRefclocks = false, const QString &refclockOptions = {},
                      const QString &refid = QStringLiteral("DCF")) {
        QDir(FDir.path()).mkdir("run");
        // chronyd refuses a command socket in a folder that others may enter.
        QFile::setPermissions(RunDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
        QFile conf(FDir.filePath("chrony.conf"));
        EXPECT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(QStringLiteral("pidfile %1/chronyd.pid\n"
                                  "bindcmdaddress %1/chronyd.sock\n"
                                  "cmdport 0\n"
                                  "port 0\n"
                                  "refclock SOCK %2 refid %4 poll 2 precision 1e-3 %3\n")
                       .arg(RunDir(), SocketPath(), refclockOptions, refid)
                       .toUtf8());
        if (logRefclocks)
            conf.write(QStringLiteral("logdir %1\nlog refclocks\n").arg(FDir.path()).toUtf8());
        conf.close();
        QStringList args{"-d", "-x", "-u", CurrentUser(), "-f", conf.fileName()};
        if (::geteuid() != 0) args << "-U";
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(DCF77_CHRONYD, args);
        EXPECT_TRUE(FProcess.waitForStarted(5000))
            << DCF77_CHRONYD << " cannot be run: the build unpacks it from Debian's chrony";
    }
    ~TChronyd() { Stop(FProcess); }
    TChronyd(const TChronyd &) = delete;
    TChronyd &operator=(const TChronyd &) = delete;

    QString SocketPath() const { return FDir.filePath("dcf.sock"); }
    QString Folder() const { return FDir.path(); }

    QString Ask(const QString &command) const {
        QProcess chronyc;
        chronyc.start(DCF77_CHRONYC, {"-n", "-h", RunDir() + "/chronyd.sock", command});
        chronyc.waitForFinished(5000);
        return QString::fromLocal8Bit(chronyc.readAllStandardOutput());
    }
    QString Output() { return QString::fromLocal8Bit(FProcess.readAll()); }

private:
    QString RunDir() const { return FDir.filePath("run"); }

    QTemporaryDir FDir;
    QProcess FProcess;
};

// How dcf77d runs; named at the call (`{.minutes = 14}`), so that no number passes for the flag.
struct TServiceOptions {
    // The device's signal plays this many milliseconds behind the real clock.
    int lateMs = 0;
    // With --set-clock, started without any way to the right to set the clock (see
    // WithoutClockRight.h), so that its clock helper is refused.
    bool setClockWithoutRight = false;
    // Signal from the start of the current minute on, for this many minutes.
    int minutes = 5;
    // Instead of the generated signal, this capture, its first line played at scriptAtMs on the
    // real-time clock.
    QByteArray script = {};
    std::int64_t scriptAtMs = 0;
    // The device's driver cannot wait for line changes, so that dcf77d polls.
    bool refuseLineWaits = false;
    // Edges off the milliseconds: each moved by a random share of this (see
    // GeneratedEdgeCapture); 0 plays every millisecond's lines as captured.
    double edgeJitterMs = 0;
    // The receiver on a line of the fake GPIO chip (--gpio) instead of the fake serial port.
    bool gpio = false;
    // More of dcf77d's options, such as --station wwvb.
    QStringList extraArgs = {};
};

// dcf77d on its own fake device.
class TService {
public:
    TService(const QString &chronySocket, const QString &folder, const TServiceOptions &options) {
        const std::int64_t startMs = RealtimeMs() / 60'000 * 60'000;
        const QByteArray script =
            !options.script.isEmpty() ? options.script
            : options.edgeJitterMs > 0
                ? GeneratedEdgeCapture(startMs, options.minutes * 60, 0, options.edgeJitterMs)
                : GeneratedCapture(startMs, options.minutes * 60);
        const std::int64_t scriptAtMs =
            (options.script.isEmpty() ? startMs : options.scriptAtMs) + options.lateMs;
        if (options.gpio) {
            FChip = std::make_unique<TFakeGpioChip>();
            FChip->SetScript(script);
            FChip->AnchorScriptAt(scriptAtMs);
        } else {
            FDevice.SetScript(script);
            FDevice.AnchorScriptAt(scriptAtMs);
        }
        if (options.refuseLineWaits) FDevice.RefuseLineWaits();
        FStatusPath = folder + "/status.json";
        FProcess.setProcessEnvironment(options.gpio ? FChip->Environment() : FDevice.Environment());
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        QStringList command{DCF77D_PATH, "--chrony-sock", chronySocket, "--status", FStatusPath};
        command << (options.gpio ? "--gpio" : "--port")
                << QString::fromStdString(options.gpio ? FChip->LineSpec() : FDevice.Path());
        if (options.setClockWithoutRight) {
            command.append("--set-clock");
            for (auto part = ClockRightDropper().rbegin(); part != ClockRightDropper().rend();
                 ++part)
                command.prepend(QString::fromStdString(*part));
        }
        command.append(options.extraArgs);
        FProcess.start(command.takeFirst(), command);
        EXPECT_TRUE(FProcess.waitForStarted(5000));
    }
    ~TService() { Stop(FProcess); }
    TService(const TService &) = delete;
    TService &operator=(const TService &) = delete;

    QProcess &Process() { return FProcess; }
    // The fake device's log: "open", "RTS 1 crtscts=0", ..., "close".
    std::vector<std::string> DeviceEvents() const { return FDevice.Events(); }
    QString Status() const {
        QFile file(FStatusPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    TFakeModemDevice FDevice;
    std::unique_ptr<TFakeGpioChip> FChip;
    QString FStatusPath;
    QProcess FProcess;
};
