// dcf77d --replay: a recording played in real time in place of a port, through the same lock and
// sinks. A generated capture of an old minute (2012) reaches a socket bound as chronyd binds its
// "refclock SOCK": its samples carry the recording's time, the log and the status say that it is
// a recording's and how far behind this clock it is; and the recordings that cannot be played
// to their end say why.

#include "GeneratedSignal.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// chronyd's side of its SOCK reference clock: the datagram is chrony's struct sock_sample.
struct TSockSample {
    timeval Time;
    double Offset;
    int Pulse, Leap, Pad, Magic;
};

class TChronySide {
public:
    explicit TChronySide(const std::string &path) {
        FSocket = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }
    ~TChronySide() { ::close(FSocket); }
    std::optional<TSockSample> Receive(int timeoutS) {
        const timeval wait{timeoutS, 0};
        ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        TSockSample sample{};
        if (::recv(FSocket, &sample, sizeof sample, 0) != static_cast<ssize_t>(sizeof sample))
            return std::nullopt;
        return sample;
    }

private:
    int FSocket = -1;
};

QString Read(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

constexpr std::int64_t kRecordedUnixS = 1326155400 - 5; // 2012-01-10T00:29:55Z

} // namespace

TEST(Dcf77dReplay, PlaysAnOldRecordingToTheSinksAsARecording) {
    QTemporaryDir folder;
    const QString capture = folder.filePath("2012.txt"), status = folder.filePath("status.json");
    {
        QFile file(capture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GeneratedCapture(kRecordedUnixS * 1000, 4 * 60));
    }
    const std::string socketPath = folder.filePath("dcf.sock").toStdString();
    TChronySide chrony(socketPath);
    QProcess service;
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start(DCF77D_PATH, {"--replay", capture, "--chrony-sock",
                                QString::fromStdString(socketPath), "--status", status});
    ASSERT_TRUE(service.waitForStarted());

    // The lock needs the minute mark and a whole minute: about two minutes of the recording.
    const std::optional<TSockSample> sample = chrony.Receive(200);
    ASSERT_TRUE(sample.has_value()) << service.readAll().toStdString();
    const double nowS =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const double sampleTimeS =
        static_cast<double>(sample->Time.tv_sec) + sample->Time.tv_usec * 1e-6;
    // Stamped now, saying the true time is the recording's: whole seconds of 2012, to the ms.
    EXPECT_NEAR(sampleTimeS, nowS, 2);
    const double trueS = sampleTimeS + sample->Offset;
    EXPECT_GT(trueS, kRecordedUnixS + 60);
    EXPECT_LT(trueS, kRecordedUnixS + 4 * 60);
    EXPECT_NEAR(trueS, std::round(trueS), 0.002);

    ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
    ASSERT_TRUE(service.waitForFinished(10'000));
    EXPECT_EQ(service.exitCode(), 0);
    const QString log = QString::fromUtf8(service.readAll());
    EXPECT_TRUE(
        log.contains("warning: replaying " + capture +
                     " in place of a receiver of DCF77 (77.5 kHz, Mainflingen, Germany): the time "
                     "sent is the recording's"))
        << log.toStdString();
    // The offset chronyd wants, as told: this clock less the recording's, to the second.
    const QString told = log.section("a chronyd fed from it wants \"offset ", 1).section('"', 0, 0);
    EXPECT_NEAR(told.toDouble(), -sample->Offset, 2) << log.toStdString();
    EXPECT_TRUE(log.contains("stopped: the replay ended early")) << log.toStdString();
    const QString last = Read(status);
    EXPECT_TRUE(last.startsWith("{\"state\":\"stopped\",\"station\":\"dcf77\","))
        << last.toStdString();
    EXPECT_TRUE(last.contains(",\"last_time\":\"2012-01-10T00:3")) << last.toStdString();
    EXPECT_TRUE(last.contains("\"recording\":\"" + capture + "\"")) << last.toStdString();
}

// Recordings that end before their end, or cannot be read: the reason, and exit status 1.
TEST(Dcf77dReplay, WhatCannotBePlayedSaysWhy) {
    QTemporaryDir folder;
    const struct {
        const char *Name;
        QByteArray Content; // empty: no such file
        QString Said;
        int ExitCode;
    } cases[] = {
        {"missing", {}, ": cannot open %1: No such file or directory", 1},
        {"a malformed line after some steps", "0 1\n5 1\n10 x\n", "%1: line 3: ", 1},
        {"a tick that goes back", "100 1\n95 1\n", "%1: line 2: tick 95 goes back", 1},
        {"a whole short capture", "0 1\n5 0\n", "stopped: the recording ended", 0},
        {"a station note that names no station", "# station: wwv\n0 1\n5 0\n",
         "%1: line 1: the capture's station note: no station \"wwv\" (did you mean wwvb?)", 1},
        {"a dump with two changing channels",
         "$timescale 1 ms $end\n$var wire 1 a ONE $end\n$var wire 1 b TWO $end\n"
         "$enddefinitions $end\n#0 0a 0b\n#5 1a 1b\n#10 0a 0b\n",
         "%1: more than one channel changes its level (ONE, TWO); name the receiver's with "
         "--channel",
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = folder.filePath(QString("r%1.txt").arg(&c - cases));
        if (!c.Content.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.Content);
        }
        QProcess service;
        service.setProcessChannelMode(QProcess::MergedChannels);
        service.start(DCF77D_PATH, {"--replay", path});
        ASSERT_TRUE(service.waitForFinished(10'000));
        const QString log = QString::fromUtf8(service.readAll());
        const QString said = c.Said.contains("%1") ? c.Said.arg(path) : c.Said;
        EXPECT_TRUE(log.contains(said)) << log.toStdString();
        EXPECT_EQ(service.exitCode(), c.ExitCode) << log.toStdString();
    }
    // The receiver's channel named, the same dump plays to its end.
    const QString dump = folder.filePath("two.vcd");
    {
        QFile file(dump);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cases[5].Content);
    }
    QProcess named;
    named.setProcessChannelMode(QProcess::MergedChannels);
    named.start(DCF77D_PATH, {"--replay", dump, "--channel", "TWO"});
    ASSERT_TRUE(named.waitForFinished(10'000));
    EXPECT_EQ(named.exitCode(), 0);
    EXPECT_TRUE(named.readAll().contains("stopped: the recording ended"));
}

// A capture's station note sets the station it is played as, unless --station names another,
// which wins and is told.
TEST(Dcf77dReplay, TheCapturesStationNoteIsTheStationUnlessOneIsGiven) {
    QTemporaryDir folder;
    const QString path = folder.filePath("wwvb.txt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# dcf77-capture 1.0.0\n# station: wwvb\n0 1\n5 0\n");
    }
    const struct {
        QStringList Station;
        const char *Title;
        const char *Clash; // nullptr: none
    } cases[] = {
        {{}, "WWVB (60 kHz, Fort Collins, United States)", nullptr},
        {{"--station", "wwvb"}, "WWVB (60 kHz, Fort Collins, United States)", nullptr},
        {{"--station", "msf"},
         "MSF (60 kHz, Anthorn, United Kingdom)",
         "warning: %1: the capture's note (line 2) says it holds wwvb; it is read as msf, as "
         "--station asks"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Title);
        QProcess service;
        service.setProcessChannelMode(QProcess::MergedChannels);
        service.start(DCF77D_PATH, QStringList{"--replay", path} + c.Station);
        ASSERT_TRUE(service.waitForFinished(10'000));
        const QString log = QString::fromUtf8(service.readAll());
        EXPECT_EQ(service.exitCode(), 0) << log.toStdString();
        EXPECT_TRUE(log.contains(QString("in place of a receiver of ") + c.Title))
            << log.toStdString();
        EXPECT_EQ(log.contains("the capture's note"), c.Clash != nullptr) << log.toStdString();
        if (c.Clash) {
            EXPECT_TRUE(log.contains(QString(c.Clash).arg(path))) << log.toStdString();
        }
    }
}
