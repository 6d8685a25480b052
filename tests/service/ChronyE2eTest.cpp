// A real chronyd, Debian's, unpacked into the build tree, takes dcf77d as its reference clock:
// dcf77d reads the fake modem-line device playing a generated signal in step with the computer's
// real clock, and chronyd, which with -x never touches that clock, reports how far the computer's
// clock is from the receiver's time. Two runs side by side: the signal on time, where chronyd must
// find the clock within 5 ms of it, and the signal 150 ms late, where it must find the clock 150 ms
// fast: proof that the samples carry the signal's time, not the computer's. The first run's
// device wakes dcf77d on each line change, the second's cannot, so dcf77d polls it.
// Both take about two minutes, the time the lock needs to read a whole minute after the first
// minute mark.

#include "ChronyFixture.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

#include <memory>
#include <optional>

namespace {

// "System time     : 0.000012345 seconds fast of NTP time" as milliseconds, fast positive.
std::optional<double> SystemFastMs(const QString &tracking) {
    static const QRegularExpression line(
        QStringLiteral(R"(System time\s*:\s*([0-9.]+) seconds (fast|slow) of NTP time)"));
    const QRegularExpressionMatch match = line.match(tracking);
    if (!match.hasMatch()) return std::nullopt;
    const double ms = match.captured(1).toDouble() * 1000;
    return match.captured(2) == "fast" ? ms : -ms;
}

bool Selected(const QString &sources) {
    return sources.contains(
        QRegularExpression(QStringLiteral(R"(^#\* DCF)"), QRegularExpression::MultilineOption));
}

struct TRun {
    TRun(int lateMs, bool setClockWithoutRight, bool refuseLineWaits)
        : Service(Chronyd.SocketPath(), Chronyd.Folder(),
                  {.lateMs = lateMs,
                   .setClockWithoutRight = setClockWithoutRight,
                   .refuseLineWaits = refuseLineWaits}) {}
    TChronyd Chronyd;
    TService Service;
    // The offset once DCF has been selected and a few more samples have been taken.
    std::optional<double> FastMs;
    int SelectedPolls = 0;
};

} // namespace

TEST(ChronyE2e, ChronySeesTheSignalsTimeWithinFiveMilliseconds) {
    ASSERT_TRUE(TFakeModemDevice::Loaded());
    // The late run also asks to set the clock 150 ms back, which its clock helper must be
    // refused: this machine's tests run as root, so the right is taken away first, and checked.
    ASSERT_TRUE(ClockRightIsDropped());
    std::unique_ptr<TRun> onTime = std::make_unique<TRun>(0, false, false);
    std::unique_ptr<TRun> late = std::make_unique<TRun>(150, true, true);
    TRun *runs[] = {onTime.get(), late.get()};

    const QDeadlineTimer deadline(std::chrono::seconds(240));
    auto done = [&] { return onTime->FastMs && late->FastMs; };
    while (!done() && !deadline.hasExpired()) {
        QThread::msleep(2000);
        for (TRun *run : runs) {
            if (run->FastMs) continue;
            ASSERT_EQ(run->Service.Process().state(), QProcess::Running)
                << run->Service.Process().readAll().toStdString();
            if (!Selected(run->Chronyd.Ask("sources"))) continue;
            // Two more polls of chronyd's, so that the offset is its filter's, not a first guess.
            if (++run->SelectedPolls < 4) continue;
            run->FastMs = SystemFastMs(run->Chronyd.Ask("tracking"));
        }
    }
    for (TRun *run : runs)
        std::printf("sources:\n%s\ntracking:\n%s\n", qPrintable(run->Chronyd.Ask("sources")),
                    qPrintable(run->Chronyd.Ask("tracking")));
    // Stopped as a service manager stops it: the port released, the status written a last time,
    // exit status 0.
    for (TRun *run : runs) {
        QProcess &service = run->Service.Process();
        service.terminate();
        EXPECT_TRUE(service.waitForFinished(5000));
        EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(service.exitCode(), 0);
        const QByteArray output = service.readAll();
        std::printf("dcf77d:\n%s\nstatus: %s\n", output.constData(),
                    qPrintable(run->Service.Status()));
        // --set-clock went through the clock helper, whose refusal is logged once.
        if (run == late.get()) {
            EXPECT_EQ(output.count("clock not set: no right to set it"), 1) << output.constData();
        }
        // The scheduling line names the mode the device allowed.
        EXPECT_TRUE(output.contains(run == late.get() ? "; polls every 5 ms (the driver counts"
                                                      : "; waits for line changes"))
            << output.constData();
        // Written a last time at the stop: stopped, after a time that was locked.
        const QString status = run->Service.Status();
        EXPECT_TRUE(status.startsWith("{\"state\":\"stopped\",\"station\":\"dcf77\","))
            << status.toStdString();
        EXPECT_TRUE(status.contains(",\"last_time\":\"20")) << status.toStdString();
        const std::vector<std::string> events = run->Service.DeviceEvents();
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events[events.size() - 3].substr(0, 5), "DTR 0");
        EXPECT_EQ(events[events.size() - 2].substr(0, 5), "RTS 0");
        EXPECT_EQ(events.back(), "close");
    }
    ASSERT_TRUE(onTime->FastMs.has_value()) << "chronyd never selected DCF";
    ASSERT_TRUE(late->FastMs.has_value()) << "chronyd never selected the late DCF";
    std::printf("clock against the signal: %.3f ms; against the signal 150 ms late: %.3f ms\n",
                *onTime->FastMs, *late->FastMs);
    EXPECT_NEAR(*onTime->FastMs, 0, 5);
    EXPECT_NEAR(*late->FastMs, 150, 5);
}
