// The status file: its JSON, replaced whole, and a clear reason when it cannot be written. Also
// the log lines' two forms.

#include "ReplaceFile.h"
#include "ServiceLog.h"
#include "StatusJson.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::string Read(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

} // namespace

TEST(StatusFile, JsonForEachState) {
    TServiceStatus searching;
    EXPECT_EQ(StatusJson(searching, 1'800'000'000),
              "{\"state\":\"searching\",\"station\":\"dcf77\",\"station_title\":\"DCF77 (77.5 "
              "kHz, Mainflingen, Germany)\",\"last_time\":null,\"quality\":0.0,\"quality_band\":"
              "\"too weak\",\"samples_sent\":0,"
              "\"last_error\":\"\",\"hint\":\"\",\"recording\":null,\"updated\":\"2027-01-15T08:00:"
              "00Z\",\"clock_"
              "offset_ms\":null,"
              "\"hours\":[],\"pulse_lengths\":{\"minutes\":10,\"bin_ms\":5,\"counts\":["
              "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
              "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"longer\":0}}\n");

    TServiceStatus locked;
    locked.State = TLockState::TimeLocked;
    locked.LastUtc = 1'799'999'940;
    locked.Quality = 0.973;
    locked.SamplesSent = 1234;
    // A control character and a byte that is not UTF-8, as a device's name may hold.
    locked.LastError = "chrony socket /run/x \"y\": no such socket\n\xff";
    locked.Hint = "/dev/ttyUSB0: the USB adapter's latency timer is 16 ms";
    locked.Reception.Time = TLockedTime{1'799'999'940, false, -1.25};
    locked.Reception.Histogram.Bins[20] = 30;
    locked.Reception.Histogram.Bins[40] = 28;
    locked.Reception.Histogram.Longer = 2;
    for (int i = 0; i < kHourCount; ++i)
        locked.Reception.Hours.push_back({1'800'000'000 - 3'600 - (23 - i) * 3'600, 0, 0, 0, 0});
    locked.Reception.Hours.back().LockMinutes = 59;
    locked.Reception.Hours.back().QualitySum = 3456;
    locked.Reception.Hours.back().QualitySamples = 3600;

    const nlohmann::json json = nlohmann::json::parse(StatusJson(locked, 1'800'000'000));
    EXPECT_EQ(json["state"], "locked");
    EXPECT_EQ(json["last_time"], "2027-01-15T07:59:00Z");
    EXPECT_EQ(json["quality"], 0.97);
    EXPECT_EQ(json["quality_band"], "excellent");
    EXPECT_EQ(json["samples_sent"], 1234);
    EXPECT_EQ(json["last_error"], "chrony socket /run/x \"y\": no such socket\n\xef\xbf\xbd");
    EXPECT_EQ(json["hint"], "/dev/ttyUSB0: the USB adapter's latency timer is 16 ms");
    EXPECT_EQ(json["clock_offset_ms"], -1.3);
    ASSERT_EQ(json["hours"].size(), 24u);
    EXPECT_EQ(json["hours"][0], nlohmann::json::parse(R"({"start":"2027-01-14T08:00:00Z",
                                                          "lock_minutes":0,"quality":null})"));
    EXPECT_EQ(json["hours"][23], nlohmann::json::parse(R"({"start":"2027-01-15T07:00:00Z",
                                                           "lock_minutes":59,"quality":0.96})"));
    const nlohmann::json &pulses = json["pulse_lengths"];
    ASSERT_EQ(pulses["counts"].size(), 60u);
    EXPECT_EQ(pulses["counts"][20], 30);
    EXPECT_EQ(pulses["counts"][40], 28);
    EXPECT_EQ(pulses["longer"], 2);

    // The file a clean stop leaves: stopped, whatever the lock last held, and no offset to trust.
    TServiceStatus stopped = locked;
    stopped.Stopped = true;
    stopped.Recording = "/tmp/2012.vcd";
    const nlohmann::json last = nlohmann::json::parse(StatusJson(stopped, 1'800'000'060));
    EXPECT_EQ(last["state"], "stopped");
    EXPECT_EQ(last["clock_offset_ms"], nullptr);
    EXPECT_EQ(last["updated"], "2027-01-15T08:01:00Z");
    EXPECT_EQ(last["recording"], "/tmp/2012.vcd");
    EXPECT_EQ(last["last_time"], "2027-01-15T07:59:00Z");
}

// The station the lock reads is named, by the name --station takes and by its title, in the
// running file and in the one a stop leaves.
TEST(StatusFile, NamesTheStationItReads) {
    struct TCase {
        TStationId Station;
        const char *Name, *Title;
    };
    const TCase cases[] = {
        {TStationId::Msf, "msf", "MSF (60 kHz, Anthorn, United Kingdom)"},
        {TStationId::Wwvb, "wwvb", "WWVB (60 kHz, Fort Collins, United States)"},
        {TStationId::Jjy40, "jjy40", "JJY 40 kHz (Mount Otakadoya, Fukushima, Japan)"},
        {TStationId::Jjy60, "jjy60", "JJY 60 kHz (Mount Hagane, Kyushu, Japan)"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        for (const bool stopped : {false, true}) {
            TServiceStatus status;
            status.Station = c.Station;
            status.Stopped = stopped;
            const nlohmann::json json = nlohmann::json::parse(StatusJson(status, 1'800'000'000));
            EXPECT_EQ(json["station"], c.Name);
            EXPECT_EQ(json["station_title"], c.Title);
        }
    }
}

TEST(StatusFile, ReplacedWholeAndFailuresNamed) {
    QTemporaryDir dir;
    const QString path = dir.filePath("status.json");
    EXPECT_EQ(ReplaceFileWhole("status file", path.toStdString(), "{\"a\":1}\n"), "");
    EXPECT_EQ(ReplaceFileWhole("status file", path.toStdString(), "{\"b\":2}\n"), "");
    EXPECT_EQ(Read(path), "{\"b\":2}\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"status.json"});

    const std::string missing = dir.filePath("no/status.json").toStdString();
    EXPECT_EQ(ReplaceFileWhole("status file", missing, "{}\n"),
              "status file " + missing + ": its folder " + dir.filePath("no").toStdString() +
                  " does not exist");
}

// In a folder that others may write to, whatever they planted beside the file (at the name the
// file was once written under first) is neither opened nor followed: a link to another file of the
// service's user leaves that file as it was, and a dangling one creates nothing.
TEST(StatusFile, WhatOthersPlantBesideItIsNeverFollowed) {
    struct Case {
        const char *name;
        bool victimExists;
    };
    const Case cases[] = {{"a link to another file", true}, {"a dangling link", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("status.json");
        const QString victim = dir.filePath("victim");
        if (c.victimExists) {
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("root's own\n");
        }
        ASSERT_TRUE(QFile::link(victim, path + ".new"));

        EXPECT_EQ(ReplaceFileWhole("status file", path.toStdString(), "{\"a\":1}\n"), "");
        EXPECT_EQ(Read(path), "{\"a\":1}\n");
        struct stat info {};
        ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u) << "readable by monitoring";
        EXPECT_EQ(QFileInfo::exists(victim), c.victimExists);
        if (c.victimExists) {
            EXPECT_EQ(Read(victim), "root's own\n");
        }
        EXPECT_TRUE(QFileInfo(path + ".new").isSymLink()) << "left as it was";
        const QStringList expected = c.victimExists
                                         ? QStringList{"status.json", "status.json.new", "victim"}
                                         : QStringList{"status.json", "status.json.new"};
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System, QDir::Name), expected);
    }
}

// Whatever is not a regular file at the path (a device as a mistyped --metrics /dev/null, a link
// as --status /dev/stdout, a pipe a reader waits on) stays what it was: refused before anything is
// written, with what it is named.
TEST(StatusFile, WhatIsNotARegularFileIsRefusedAndLeftAsItWas) {
    struct Case {
        const char *name;
        std::function<bool(const QString &path, const QString &dir)> make;
        const char *kind;
    };
    const Case cases[] = {
        {"a link to a file",
         [](const QString &path, const QString &dir) {
             QFile file(dir + "/target");
             return file.open(QIODevice::WriteOnly) && file.write("kept\n") == 5 &&
                    QFile::link(dir + "/target", path);
         },
         "a symbolic link"},
        {"a link to /dev/null",
         [](const QString &path, const QString &) { return QFile::link("/dev/null", path); },
         "a symbolic link"},
        {"a FIFO",
         [](const QString &path, const QString &) {
             return ::mkfifo(path.toLocal8Bit().constData(), 0644) == 0;
         },
         "a FIFO"},
        // A null device of the test's own, never the system's /dev/null (the tests may run as
        // root, and code that renames over it would break the machine); made where mknod is
        // allowed.
        {"a character device",
         [](const QString &path, const QString &) {
             return ::mknod(path.toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 3)) == 0 ||
                    errno == EPERM;
         },
         "a character device"},
        {"a folder", [](const QString &path, const QString &) { return QDir().mkdir(path); },
         "a folder"},
        {"a socket",
         [](const QString &path, const QString &) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const QByteArray name = path.toLocal8Bit();
             std::memcpy(address.sun_path, name.constData(), name.size() + 1);
             const bool bound =
                 ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
             ::close(fd);
             return bound;
         },
         "a socket"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("s.json");
        ASSERT_TRUE(c.make(path, dir.path()));
        struct stat before {};
        if (::lstat(path.toLocal8Bit().constData(), &before) != 0) {
            std::fprintf(stderr, "%s: not allowed to make one here, not checked\n", c.name);
            continue;
        }
        const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System);

        EXPECT_EQ(ReplaceFileWhole("status file", path.toStdString(), "{}\n"),
                  "status file " + path.toStdString() + ": is " + c.kind +
                      ", not a regular file: refused, nothing written");
        struct stat after {};
        ASSERT_EQ(::lstat(path.toLocal8Bit().constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System), entries);
    }
}

TEST(ServiceLog, JournalLinesCarryOnlyThePriority) {
    const std::int64_t at = 1'800'000'000'250'000'000;
    EXPECT_EQ(FormatLogLine(TLogLevel::Info, "time locked", true, at), "<6>time locked");
    EXPECT_EQ(FormatLogLine(TLogLevel::Warning, "signal lost", true, at),
              "<4>warning: signal lost");
    EXPECT_EQ(FormatLogLine(TLogLevel::Error, "/dev/ttyUSB0: busy", false, at),
              "2027-01-15T08:00:00Z dcf77d: error: /dev/ttyUSB0: busy");
}
