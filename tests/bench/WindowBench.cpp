// The programs that tools/bench measures side by side, all built from the project's own parts:
//   dcf77-bench-window window PORT SECONDS [BLOCK_MS EVERY_MS]
//                                             the real window polling PORT, as the user runs it;
//                                             with BLOCK_MS, the window's thread is kept busy for
//                                             that long every EVERY_MS (a stand-in for repaints,
//                                             screen readers and modal dialogs)
//   dcf77-bench-window reception PORT SECONDS  the same with the reception window open from the
//                                             port's opening on
//   dcf77-bench-window startup                the real window, ended once it has been painted
//   dcf77-bench-window minimal [WIDTH HEIGHT] a minimal Qt Widgets program, likewise; with a size,
//                                             its window is made as large as that
//   dcf77-bench-window signal FILE SECONDS    writes a generated signal of that length as a script
//                                             for the fake device, for the plain C poller to read
//                                             the same kind of signal as the window
// PORT is normally the preloaded fake modem-line device, fed with a generated signal that starts
// at the open (DCF77_FAKE_SCRIPT, written here from the generator). Each mode prints one line of
// "key=value" figures for the script; with BENCH_WARMUP_S, the window's CPU and wake-ups are taken
// over the SECONDS after that many from the open. BENCH_T0 (ns since 1970, set by the script just
// before it starts the program) is the origin of the start-up time. The plain C poller that the
// window's CPU is compared with is c_poller.c.

#include "BlockSerial.h"
#include "Dcf77Platform.h"
#include "Dcf77Signal.h"
#include "PortComboBox.h"
#include "Startup.h"
#include "uDCF77Form.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The whole process's, its ended threads' included.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of each of the process's threads so far, by thread name, from the scheduler.
std::map<std::string, double> ThreadCpuSeconds() {
    std::map<std::string, double> seconds;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream commFile(task.path() / "comm"), schedstat(task.path() / "schedstat");
        std::string name;
        double ns = 0;
        if (std::getline(commFile, name) && schedstat >> ns) seconds[name] += ns / 1e9;
    }
    return seconds;
}

// Context switches of each of the process's threads so far, by thread name: each is a wake-up or
// a preemption.
std::map<std::string, double> ThreadContextSwitches() {
    std::map<std::string, double> switches;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream commFile(task.path() / "comm"), status(task.path() / "status");
        std::string name, line;
        if (!std::getline(commFile, name)) continue;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                switches[name] += std::stod(line.substr(line.find(':') + 1));
    }
    return switches;
}

// Those of all the process's threads.
long long ContextSwitches() {
    double total = 0;
    for (const auto &[name, count] : ThreadContextSwitches())
        total += count;
    return static_cast<long long>(total);
}

// "name:figure,..." of each thread's growth of a count between two readings, per `per` seconds
// of `seconds`; blanks in the names become underscores.
std::string ThreadFigures(const std::map<std::string, double> &before,
                          const std::map<std::string, double> &after, int seconds, double per,
                          const char *format) {
    std::string figures;
    for (const auto &[name, count] : after) {
        const auto earlier = before.find(name);
        const double grown = count - (earlier == before.end() ? 0 : earlier->second);
        std::string shown = name;
        std::replace(shown.begin(), shown.end(), ' ', '_');
        char value[32];
        std::snprintf(value, sizeof value, format, grown * per / seconds);
        figures += (figures.empty() ? "" : ",") + shown + ":" + value;
    }
    return figures;
}

// How late the fake device's waits for a line change returned, as "1ms:N,5ms:N,10ms:N": an
// edge's instant is stamped late by as much, which shortens or lengthens a pulse by a step once
// it passes the next grid point. "-" where the device is not the preloaded fake.
std::string LateWaits() {
    using TLateWaits = int (*)(int);
    const auto late = reinterpret_cast<TLateWaits>(dlsym(RTLD_DEFAULT, "dcf77_fake_late_waits"));
    if (!late) return "-";
    std::string text;
    for (const int ms : {1, 5, 10})
        text += (text.empty() ? "" : ",") + std::to_string(ms) + "ms:" + std::to_string(late(ms));
    return text;
}

long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::int64_t UnixMsNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

double MsSinceT0() {
    const char *t0 = std::getenv("BENCH_T0");
    if (!t0) return -1;
    using namespace std::chrono;
    const auto now = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return (now - std::atoll(t0)) / 1e6;
}

// Ends the program at its first paint, printing the start-up time and peak memory.
class TFirstPaint : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !FDone) {
            FDone = true;
            const double ms = MsSinceT0();
            QTimer::singleShot(0, [ms] {
                std::printf("startup_ms=%.1f max_rss_kb=%ld\n", ms, MaxRssKb());
                QApplication::quit();
            });
        }
        return false;
    }

private:
    bool FDone = false;
};

// The signal the fake device plays from its open on: generated from `startUnixMs`, whole minutes.
void WriteSignalScript(const std::string &path, std::int64_t startUnixMs, int seconds) {
    std::ofstream out(path);
    WriteCapture(out, TDcf77Signal{}, startUnixMs, 0, 1.0,
                 static_cast<std::size_t>(seconds) * 1000);
}

// A serial component that passes everything to the real one and notes when each polling step
// begins: a step reads CTS first, twice (the line report, then the level).
// Where the port's driver can wait for line changes the steps run in batches on the 5 ms grid
// and there is no step time to take: the grid point's reads are passed on untimed.
class TTimedSerial : public TSerialComponent, public TLineEdgeSource {
public:
    TTimedSerial(std::unique_ptr<TSerialComponent> inner, std::vector<double> &stepTimes,
                 const QElapsedTimer &clock)
        : FInner(std::move(inner)), FStepTimes(stepTimes), FClock(clock) {
        FInner->OnStatus = [this](TSerialComponent *, THookSerialReason reason,
                                  const std::string &value) { ReportStatus(reason, value); };
    }
    ~TTimedSerial() override { FInner.reset(); }
    void Connect(const std::string &port) override {
        FInner->RaiseExcept = RaiseExcept;
        FInner->Connect(port);
    }
    void SetRTS(bool active) override { FInner->SetRTS(active); }
    void SetDTR(bool active) override { FInner->SetDTR(active); }
    void CloseSocket() override { FInner->CloseSocket(); }
    std::string LastError() const override { return FInner->LastError(); }
    bool IsOpen() const override { return FInner->IsOpen(); }
    bool CTS() override {
        if (!FGridPoint) {
            if (FFirstOfStep) FStepTimes.push_back(FClock.nsecsElapsed() / 1e6);
            FFirstOfStep = !FFirstOfStep;
        }
        return FInner->CTS();
    }
    bool DSR() override { return FInner->DSR(); }
    bool Carrier() override { return FInner->Carrier(); }
    bool Ring() override { return FInner->Ring(); }

    std::string StartEdgeWaiting(TModemLineWaiter::TNotify notify) override {
        FEdges = dynamic_cast<TLineEdgeSource *>(FInner.get());
        return FEdges ? FEdges->StartEdgeWaiting(std::move(notify)) : "not a waiting port";
    }
    void StopEdgeWaiting() override { FEdges->StopEdgeWaiting(); }
    TModemLineWaiter::TTaken TakeEdges() override { return FEdges->TakeEdges(); }
    std::string EdgeFailure() const override { return FEdges->EdgeFailure(); }
    TModemLineWaiter::TCheck EdgeCrossCheck() override { return FEdges->EdgeCrossCheck(); }
    void ServeGridPoint(TGridPoint *point) override {
        FGridPoint = point;
        FEdges->ServeGridPoint(point);
    }
    std::int64_t NextEdgeNs() override { return FEdges->NextEdgeNs(); }

private:
    TLineEdgeSource *FEdges = nullptr;
    TGridPoint *FGridPoint = nullptr;
    std::unique_ptr<TSerialComponent> FInner;
    std::vector<double> &FStepTimes;
    const QElapsedTimer &FClock;
    bool FFirstOfStep = true;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * (values.size() - 1))];
}

int RunWindow(const QString &port, int seconds, int blockMs, int blockEveryMs, bool receptionOpen) {
    QElapsedTimer clock;
    clock.start();
    std::vector<double> stepTimes;
    stepTimes.reserve(static_cast<std::size_t>(seconds) * 210);

    const std::int64_t signalStart = UnixMsNow();
    const std::string script = QDir::tempPath().toStdString() + "/dcf77-bench-signal-" +
                               std::to_string(::getpid()) + ".capture";
    // BENCH_WARMUP_S: the figures are taken over the SECONDS after that many, once the time
    // lock has locked (two to three minutes) and the reception window shows a new time each
    // second, as it does for as long as it stays open.
    const int warmupS =
        std::getenv("BENCH_WARMUP_S") ? std::atoi(std::getenv("BENCH_WARMUP_S")) : 0;
    WriteSignalScript(script, signalStart, warmupS + seconds + 120);
    setenv("DCF77_FAKE_SCRIPT", script.c_str(), 1);

    TDcf77Platform platform = SystemDcf77Platform();
    const auto makeSerial = platform.NewSerial;
    platform.NewSerial = [&](const std::string &name) -> std::unique_ptr<TSerialComponent> {
        return std::make_unique<TTimedSerial>(makeSerial(name), stepTimes, clock);
    };
    TMainFormServices services;
    services.Platform = platform;
    services.ListSerialPorts = [port] { return QStringList{port}; };
    services.OpenSettings = {}; // DCF77, as always; the user's settings left alone
    TMainForm form(services);
    form.show();

    // Widths of the pulses, read from the logs as the window writes them.
    long pulses = 0, pulsesNearIdeal = 0;
    std::string widthsOff; // the first of those not near 95 or 195
    for (const char *name : {"mDataInfo1", "mDataInfo2"}) {
        auto *log = form.findChild<QPlainTextEdit *>(name);
        QObject::connect(
            log, &QPlainTextEdit::textChanged, [log, &pulses, &pulsesNearIdeal, &widthsOff] {
                const QString line = log->document()->lastBlock().text().trimmed();
                const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
                if (fields.size() != 3 || fields[0] == ":59") return;
                const int width = fields[2].toInt();
                ++pulses;
                if (std::abs(width - 95) <= 5 || std::abs(width - 195) <= 5)
                    ++pulsesNearIdeal;
                else if (widthsOff.size() < 60)
                    widthsOff += (widthsOff.empty() ? "" : ",") + std::to_string(width);
            });
    }
    // Every decoded minute shown at a second 0 is compared with the signal's true minute.
    long minutesShown = 0, minutesRight = 0;
    std::int64_t firstMinuteCountedMs = -1; // the signal's minute of the first one counted
    auto *hour = form.findChild<QLabel *>("lHour");
    auto *minute = form.findChild<QLabel *>("lMinute");
    auto *second = form.findChild<QLabel *>("lSecond");
    auto *day = form.findChild<QLabel *>("lDay");

    QString lastSecond;
    long secondZeros = 0;
    qint64 openedAt = 0;
    // Checked after every frame event the window has shown, so the harness adds no timer of its
    // own to the program it measures.
    QObject::connect(&form, &TMainForm::DataShown, [&] {
        if (second->text() == lastSecond) return;
        lastSecond = second->text();
        // The first frame began mid-way: its second 0 and the one after it show no decoded time.
        if (lastSecond != "00" || ++secondZeros <= 2) return;
        ++minutesShown;
        const std::int64_t signalMs = signalStart + clock.elapsed() - openedAt;
        if (firstMinuteCountedMs < 0) firstMinuteCountedMs = signalMs / 60'000 * 60'000;
        const TCivilMinute truth = CivilMinuteAt(signalMs / 1000);
        if (hour->text().toInt() == truth.Hour && minute->text().toInt() == truth.Minute &&
            day->text().toInt() == truth.Day && minute->text() != "--")
            ++minutesRight;
    });

    openedAt = clock.elapsed();
    auto *box = form.cbPort;
    box->setCurrentIndex(box->findText(port));
    form.cbPortChange();
    if (receptionOpen) form.ShowReception();

    // The test-only hook: the window's thread blocked, as by a long repaint or a modal dialog.
    QTimer block;
    if (blockMs > 0) {
        QObject::connect(&block, &QTimer::timeout, [blockMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(blockMs));
        });
        block.start(blockEveryMs);
    }

    double cpuAtStart = CpuSeconds();
    auto threadsAtStart = ThreadCpuSeconds();
    long long switchesAtStart = ContextSwitches();
    auto threadSwitchesAtStart = ThreadContextSwitches();
    if (warmupS > 0)
        QTimer::singleShot(warmupS * 1000, [&] {
            cpuAtStart = CpuSeconds();
            threadsAtStart = ThreadCpuSeconds();
            switchesAtStart = ContextSwitches();
            threadSwitchesAtStart = ThreadContextSwitches();
        });
    // Read before quitting: quitting closes the window, and closing it ends its poll thread.
    double cpu = 0;
    long long switches = 0;
    std::string threads, threadWakeups;
    QTimer::singleShot((warmupS + seconds) * 1000, [&] {
        cpu = CpuSeconds() - cpuAtStart;
        switches = ContextSwitches() - switchesAtStart;
        threads = ThreadFigures(threadsAtStart, ThreadCpuSeconds(), seconds, 60, "%.3f");
        threadWakeups =
            ThreadFigures(threadSwitchesAtStart, ThreadContextSwitches(), seconds, 1, "%.1f");
        QApplication::quit();
    });
    QApplication::exec();
    const std::int64_t signalEndMs = signalStart + clock.elapsed() - openedAt;
    // The poll thread has ended with the window; only now are its step times read.
    form.FormClose();

    // Each minute's second 0 is shown about 260 ms after the minute begins.
    const long minutesExpected =
        firstMinuteCountedMs < 0 ? 0 : (signalEndMs - 300 - firstMinuteCountedMs) / 60'000 + 1;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < stepTimes.size(); ++i)
        gaps.push_back(stepTimes[i] - stepTimes[i - 1]);
    std::printf("cpu_s_per_min=%.3f steps=%zu median_ms=%.2f "
                "late_waits=%s "
                "p99_ms=%.2f max_ms=%.2f "
                "pulses=%ld pulses_within_5ms=%ld minutes_expected=%ld minutes_shown=%ld "
                "minutes_right=%ld max_rss_kb=%ld wakeups_per_s=%.1f threads=%s thread_wakeups=%s "
                "widths_off=%s\n",
                cpu * 60.0 / seconds, stepTimes.size(), Percentile(gaps, 0.5), LateWaits().c_str(),
                Percentile(gaps, 0.99),
                gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end()), pulses,
                pulsesNearIdeal, minutesExpected, minutesShown, minutesRight, MaxRssKb(),
                static_cast<double>(switches) / seconds, threads.c_str(), threadWakeups.c_str(),
                widthsOff.empty() ? "none" : widthsOff.c_str());
    std::remove(script.c_str());
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc == 4 && std::string(argv[1]) == "signal") {
        WriteSignalScript(argv[2], UnixMsNow(), std::atoi(argv[3]));
        return 0;
    }
    const QString mode = argc > 1 ? argv[1] : "";
    // As the program does; the minimal program is Qt's as it comes.
    if (mode != "minimal") PrepareDisplayConnection();
    QApplication app(argc, argv);
    if (mode == "minimal") {
        QWidget window;
        QLabel label("DCF77", &window);
        if (argc == 4) window.resize(std::atoi(argv[2]), std::atoi(argv[3]));
        TFirstPaint firstPaint;
        window.installEventFilter(&firstPaint);
        window.show();
        return QApplication::exec();
    }
    PrepareApplication();
    if (mode == "startup") {
        TMainFormServices services;
        services.Platform = SystemDcf77Platform();
        services.ListSerialPorts = [] { return QStringList{}; };
        services.OpenSettings = {}; // DCF77, as always; the user's settings left alone
        TMainForm form(services);
        TFirstPaint firstPaint;
        form.installEventFilter(&firstPaint);
        form.show();
        return QApplication::exec();
    }
    if (mode == "window" && (argc == 4 || argc == 6)) {
        const int blockMs = argc == 6 ? std::atoi(argv[4]) : 0;
        const int blockEveryMs = argc == 6 ? std::atoi(argv[5]) : 0;
        return RunWindow(argv[2], std::atoi(argv[3]), blockMs, blockEveryMs, false);
    }
    if (mode == "reception" && argc == 4) return RunWindow(argv[2], std::atoi(argv[3]), 0, 0, true);
    std::fprintf(stderr, "usage: dcf77-bench-window window PORT SECONDS [BLOCK_MS EVERY_MS] | "
                         "reception PORT SECONDS | "
                         "startup | minimal | signal FILE SECONDS\n");
    return 2;
}
