// The metrics file: the Prometheus text format as promtool reads it, the figures under their
// names, and the file replaced whole through a fresh file of its own.

#include "MetricsText.h"
#include "ReplaceFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TServiceStatus LockedStatus() {
    TServiceStatus status;
    status.State = TLockState::TimeLocked;
    status.Quality = 0.97;
    status.SamplesSent = 1234;
    status.Reception.Time = TLockedTime{1'800'000'000, false, -1.5};
    status.Reception.AllPulses.Bins[19] = 3;
    status.Reception.AllPulses.Bins[20] = 400;
    status.Reception.AllPulses.Bins[40] = 380;
    status.Reception.AllPulses.Longer = 2;
    status.Reception.AllPulsesMs = 120'000;
    status.Reception.LockMinutesTotal = 13;
    return status;
}

bool Contains(const std::string &text, const std::string &line) {
    return text.find("\n" + line + "\n") != std::string::npos;
}

constexpr std::int64_t kWrittenAt = 1'800'000'030;

TServiceStatus StoppedStatus() {
    TServiceStatus status = LockedStatus();
    status.Stopped = true;
    return status;
}

} // namespace

TEST(MetricsFile, FiguresUnderTheirNames) {
    const std::string text = MetricsText(LockedStatus(), kWrittenAt);
    for (const char *line : {
             "dcf77_up 1",
             "dcf77_station_info{station=\"dcf77\",title=\"DCF77 (77.5 kHz, Mainflingen, "
             "Germany)\"} 1",
             "dcf77_last_update_timestamp_seconds 1800000030",
             "dcf77_last_error{error=\"\"} 0",
             "dcf77_lock_state{state=\"searching\"} 0",
             "dcf77_lock_state{state=\"locked\"} 1",
             "dcf77_signal_quality 0.97",
             "dcf77_clock_offset_seconds -0.0015",
             "dcf77_samples_sent_total 1234",
             "dcf77_lock_frames_total 13",
             "dcf77_pulse_length_seconds_bucket{le=\"0.095\"} 0",
             "dcf77_pulse_length_seconds_bucket{le=\"0.1\"} 3",
             "dcf77_pulse_length_seconds_bucket{le=\"0.105\"} 403",
             "dcf77_pulse_length_seconds_bucket{le=\"0.3\"} 783",
             "dcf77_pulse_length_seconds_bucket{le=\"+Inf\"} 785",
             "dcf77_pulse_length_seconds_sum 120",
             "dcf77_pulse_length_seconds_count 785",
         })
        EXPECT_TRUE(Contains(text, line)) << line << "\nin:\n" << text;

    // Without the time there is no offset to give: the gauge has no sample.
    TServiceStatus searching;
    EXPECT_EQ(MetricsText(searching, kWrittenAt).find("\ndcf77_clock_offset_seconds "),
              std::string::npos);
}

// What a collector keeps reading after the service stopped, and the last error as a label: the
// lines each status must hold, and those it must not.
TEST(MetricsFile, StoppedAndErrorsSaySo) {
    TServiceStatus failing = LockedStatus();
    failing.LastError = "chrony socket /run/a \"b\"\\c: no such socket\n\xff";
    const struct {
        const char *Name;
        TServiceStatus Status;
        std::vector<std::string> Present, Absent;
    } cases[] = {
        {"stopped after a lock",
         StoppedStatus(),
         {"dcf77_up 0", "dcf77_lock_state{state=\"locked\"} 0",
          "dcf77_lock_state{state=\"searching\"} 0", "dcf77_lock_frames_total 13",
          "dcf77_last_update_timestamp_seconds 1800000030"},
         {"dcf77_up 1", "dcf77_lock_state{state=\"locked\"} 1", "dcf77_signal_quality 0.97",
          "dcf77_clock_offset_seconds -0.0015"}},
        {"an error, escaped as a label",
         failing,
         {"dcf77_up 1",
          "dcf77_last_error{error=\"chrony socket /run/a \\\"b\\\"\\\\c: no such socket\\n?\"} 1",
          "dcf77_lock_state{state=\"locked\"} 1"},
         {"dcf77_last_error{error=\"\"} 0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string text = MetricsText(c.Status, kWrittenAt);
        for (const std::string &line : c.Present)
            EXPECT_TRUE(Contains(text, line)) << line << "\nin:\n" << text;
        for (const std::string &line : c.Absent)
            EXPECT_FALSE(Contains(text, line)) << line << "\nin:\n" << text;
    }
}

// The station the lock reads is an info metric beside the figures, whose names stay those of
// every station; the file a stop leaves still says which station it was.
TEST(MetricsFile, TheStationIsAnInfoMetric) {
    struct TCase {
        TStationId Station;
        bool Stopped;
        const char *Line;
    };
    const TCase cases[] = {
        {TStationId::Wwvb, false,
         "dcf77_station_info{station=\"wwvb\",title=\"WWVB (60 kHz, Fort Collins, United "
         "States)\"} 1"},
        {TStationId::Msf, true,
         "dcf77_station_info{station=\"msf\",title=\"MSF (60 kHz, Anthorn, United Kingdom)\"} 1"},
        {TStationId::Jjy60, false,
         "dcf77_station_info{station=\"jjy60\",title=\"JJY 60 kHz (Mount Hagane, Kyushu, "
         "Japan)\"} 1"},
    };
    for (const TCase &c : cases) {
        TServiceStatus status = c.Stopped ? StoppedStatus() : LockedStatus();
        status.Station = c.Station;
        const std::string text = MetricsText(status, kWrittenAt);
        EXPECT_TRUE(Contains(text, c.Line)) << c.Line << "\nin:\n" << text;
        // One station only, and the figures under the names they have for DCF77.
        EXPECT_EQ(text.find("dcf77_station_info{"), text.rfind("dcf77_station_info{"));
        EXPECT_TRUE(Contains(text, "dcf77_lock_frames_total 13")) << text;
    }
}

// The quality's band as a gauge per band, named as the reception window and the status name it.
TEST(MetricsFile, TheQualityNamesItsBand) {
    const struct {
        double Quality;
        const char *Band;
    } cases[] = {{0.97, "excellent"}, {0.75, "usable"}, {0.45, "carrying"}, {0.1, "too_weak"}};
    for (const auto &c : cases) {
        TServiceStatus status = LockedStatus();
        status.Quality = c.Quality;
        const std::string text = MetricsText(status, kWrittenAt);
        for (const char *band : {"excellent", "usable", "carrying", "too_weak"})
            EXPECT_TRUE(Contains(text, std::string("dcf77_signal_quality_band{band=\"") + band +
                                           "\"} " + (band == std::string(c.Band) ? "1" : "0")))
                << c.Quality << " " << band << "\nin:\n"
                << text;
    }
}

TEST(MetricsFile, PromtoolAcceptsIt) {
    TServiceStatus failing = LockedStatus();
    failing.LastError = "port /dev/ttyUSB0 \"x\"\\: gone\n\xff";
    TServiceStatus wwvb = LockedStatus();
    wwvb.Station = TStationId::Wwvb;
    for (const TServiceStatus &status :
         {TServiceStatus{}, LockedStatus(), StoppedStatus(), failing, wwvb}) {
        QProcess promtool;
        promtool.start(DCF77_PROMTOOL, {"check", "metrics"});
        ASSERT_TRUE(promtool.waitForStarted())
            << DCF77_PROMTOOL << " cannot be run: the build unpacks it from Debian's prometheus";
        promtool.write(QByteArray::fromStdString(MetricsText(status, kWrittenAt)));
        promtool.closeWriteChannel();
        ASSERT_TRUE(promtool.waitForFinished(30'000));
        EXPECT_EQ(promtool.exitCode(), 0) << promtool.readAllStandardOutput().toStdString()
                                          << promtool.readAllStandardError().toStdString();
    }
}

TEST(MetricsFile, ReplacedWholeReadableByAllAndFailuresNamed) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("dcf77.prom").toStdString();
    EXPECT_EQ(ReplaceFileWhole("metrics file", path, "a 1\n"), "");
    EXPECT_EQ(ReplaceFileWhole("metrics file", path, "b 2\n"), "");
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "b 2\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"dcf77.prom"});
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // A folder that is missing, or a file where the folder should be, is named as such.
    const std::string missing = dir.filePath("no/dcf77.prom").toStdString();
    EXPECT_EQ(ReplaceFileWhole("metrics file", missing, "a 1\n"),
              "metrics file " + missing + ": its folder " + dir.filePath("no").toStdString() +
                  " does not exist");
    const std::string underFile = path + "/dcf77.prom";
    EXPECT_EQ(ReplaceFileWhole("metrics file", underFile, "a 1\n"),
              "metrics file " + underFile + ": its folder " + path + " is not a folder");
}
