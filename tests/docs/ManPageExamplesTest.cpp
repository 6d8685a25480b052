// The manual pages' examples as a reader sees them: each page is rendered by man(1), every
// command block of its EXAMPLES section is taken from the rendered text and run as printed
// against this build, on the fake modem-line device or the fake GPIO chip, with what it reads
// generated beforehand.
// A block that cannot run here is named in the table with the reason; a block in neither list
// fails, so that no new example goes unchecked.

#include "Dcf77Signal.h"
#include "StationSignal.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <unistd.h>

namespace {

using namespace std::chrono;

const QString kBuildDir = QStringLiteral(DCF77_BUILD_DIR);
const QString kFakeDevice = QStringLiteral("/dev/ttyFAKEdoc%1").arg(::getpid());
const QString kFakeChip = QStringLiteral("/dev/gpiochipFAKEdoc%1").arg(::getpid());

struct TExample {
    QString Page;
    QString Text; // the block's lines as rendered, without their indentation
};

// How one example runs here: it ends by itself, or (for one that runs until Ctrl-C) by SIGINT
// after a few seconds; its output must match Expect. Rewrites say what of the printed text is
// changed to run here, and why.
struct TRun {
    const char *Page;
    const char *Starts;
    const char *Expect;            // a regular expression over standard output and error
    int InterruptAfterMs;          // 0: the block ends by itself and must exit 0
    const char *Rewrite = nullptr; // "from=>to": the one change to the printed text
};

// The device path of the examples goes to the fake device; installed paths go to the build.
const TRun kRuns[] = {
    {"dcf77-capture.1", "dcf77-capture --seconds 180", R"("Status":1)", 0,
     // Three minutes of real time would make this the slowest test of the suite; 5 s records
     // the same kind of file.
     "--seconds 180=>--seconds 5"},
    // Later rows win: the GPIO line's block on the fake GPIO chip.
    {"dcf77-capture.1", "dcf77-capture --seconds 180 gpiochip0:17", R"("Status":1)", 0,
     "--seconds 180=>--seconds 5"},
    {"dcf77-capture.1", "dcf77-capture \"Simulated signal\"", R"((?m)^\d+ 1\n\d+ 0$)", 3500},
    // The station goes from the capture's note to the replay, which names it: five seconds are
    // too short for a minute, and the note says what the lock read them as.
    {"dcf77-capture.1", "dcf77-capture --station wwvb --seconds 300",
     R"(vouched for no minute in \d+ s of signal read as WWVB \(60 kHz)", 0,
     "--seconds 300=>--seconds 5"},
    {"dcf77-monitor.1", "dcf77-capture --seconds 10", R"((?m)^\d+ 1\n\d+ 0$)", 0},
    {"dcf77-replay.1", "dcf77-replay receiver.txt", R"("Status":2.*"AllOk":1)", 0},
    {"dcf77-replay.1", "dcf77-replay --lock weak-receiver.txt", R"("state":"locked")", 0},
    {"dcf77-replay.1", "dcf77-replay --year 1999 old-receiver.txt", R"("Year":1999)", 0},
    {"dcf77-replay.1", "dcf77-replay --lock wwvb-receiver.txt", R"("zone":"UTC","state":"locked")",
     0},
    {"dcf77-replay.1", "dcf77-replay --lock --year 2012 --channel DATA recording.vcd",
     R"("utc":"2012-01-10T00:31:00Z".*"state":"locked")", 0},
    {"dcf77-setclock.8", "utc=$(date +%s.%N)", "would set the clock to", 0},
    {"dcf77d.8", "/usr/sbin/dcf77d --port /dev/ttyUSB0",
     "searching for the second(.|\n)*stopped: port released", 3000},
    // Later rows win: the WWVB module's block.
    {"dcf77d.8", "/usr/sbin/dcf77d --port /dev/ttyUSB0 --station wwvb --offset 45",
     "open, reading WWVB \\(60 kHz, Fort Collins, United States\\): searching for the "
     "second(.|\n)*stopped: port released",
     3000},
    {"dcf77d.8", "/usr/sbin/dcf77d --gpio gpiochip0:17 --active-low",
     "waits for line changes(.|\n)*searching for the second(.|\n)*stopped: port released", 3000},
};

struct TNotRun {
    const char *Page;
    const char *Starts;
    const char *Why;
};
const TNotRun kNotRun[] = {
    {"dcf77-monitor.1", "sudo usermod -aG dialout", "changes a user's groups on this machine"},
    {"dcf77d.8", "sudo systemctl enable --now dcf77d@ttyUSB0",
     "enables a system service and rewrites chrony's configuration on this machine"},
    {"dcf77d.8", "echo 'DCF77D_OPTIONS=",
     "writes the unit's options and chrony's configuration and restarts both on this machine"},
    {"dcf77d.8", "sudo systemctl enable --now dcf77d-gpio@GPIO17",
     "enables a system service and rewrites chrony's configuration on this machine"},
};

QString RenderedPage(const QString &page) {
    QProcess man;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MANWIDTH", "200"); // no example line is wrapped
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("MAN_DISABLE_SECCOMP", "1");
    man.setProcessEnvironment(env);
    man.start("man", {"-l", "-P", "cat", kBuildDir + "/man/" + page + ".gz"});
    man.waitForFinished(30000);
    return QString::fromUtf8(man.readAllStandardOutput());
}

// The blocks of the EXAMPLES section: the lines indented deeper than its prose, consecutive
// ones together.
std::vector<TExample> ExamplesOf(const QString &page) {
    const QStringList lines = RenderedPage(page).split('\n');
    std::vector<QString> section;
    bool inside = false;
    for (const QString &line : lines) {
        if (!line.isEmpty() && !line.front().isSpace())
            inside = line.trimmed() == "EXAMPLES";
        else if (inside)
            section.push_back(line);
    }
    const auto indent = [](const QString &l) {
        int i = 0;
        while (i < l.size() && l[i] == ' ')
            ++i;
        return i;
    };
    int prose = 1000;
    for (const QString &l : section)
        if (!l.trimmed().isEmpty()) prose = std::min(prose, indent(l));
    std::vector<TExample> blocks;
    QStringList current;
    auto flush = [&] {
        if (!current.isEmpty()) blocks.push_back({page, current.join('\n')});
        current.clear();
    };
    for (const QString &l : section) {
        if (!l.trimmed().isEmpty() && indent(l) > prose)
            current << l.mid(prose).trimmed();
        else
            flush();
    }
    flush();
    return blocks;
}

// A capture of another station, with the note that names it, as dcf77-capture --station writes.
void WriteStationCapture(const QString &path, TStationId id, sys_seconds start, int seconds) {
    const TStationSignal signal(id);
    std::ofstream out(path.toStdString());
    out << "# dcf77-capture\n# station: " << StationTable(id).Name << "\n";
    const std::int64_t startMs = start.time_since_epoch().count() * 1000;
    for (std::int64_t ms = 0; ms < seconds * 1000; ms += 5)
        out << static_cast<std::uint32_t>(1000 + ms) << ' '
            << static_cast<int>(signal.MaskAtUnixMs(startMs + ms)) << '\n';
}

// A capture with steps stepMs apart; the fake device's script takes one line per millisecond.
void WriteGenerated(const QString &path, sys_seconds start, int seconds, double stepMs = 5.0) {
    std::ofstream out(path.toStdString());
    WriteCapture(out, TDcf77Signal{}, start.time_since_epoch().count() * 1000, 1000, stepMs,
                 static_cast<std::size_t>(seconds * 1000 / stepMs));
}

class ManPageExamples : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        QDir(FDir.path()).mkdir("bin");
        for (const char *program : {"dcf77-capture", "dcf77-replay", "dcf77d"})
            QFile::link(kBuildDir + "/bin/" + program, FDir.filePath(QString("bin/") + program));
        // The fake device plays a generated signal from its open on.
        WriteGenerated(FDir.filePath("script.txt"), floor<seconds>(system_clock::now()), 60, 1.0);
    }

    // Each page's examples run in a folder of their own, which holds what they read: three
    // minutes of a receiver, four of a weak one (generated clean: what the lock must get from it
    // is the same), three made in 1999, five of a WWVB module with its note, and the real module's
    // recording by a logic analyzer.
    // One page's example may write a file another's reads.
    QString FolderFor(const QString &page) const {
        const QString folder = FDir.filePath(page);
        if (QDir().exists(folder)) return folder;
        QDir().mkpath(folder);
        const auto now = floor<minutes>(system_clock::now());
        WriteGenerated(folder + "/receiver.txt", now - 10min, 180);
        WriteGenerated(folder + "/weak-receiver.txt", now - 20min, 240);
        WriteGenerated(folder + "/old-receiver.txt", sys_days{1999y / March / 3d} + 10h, 180);
        WriteStationCapture(folder + "/wwvb-receiver.txt", TStationId::Wwvb, now - 30min, 300);
        QFile::copy(QStringLiteral(DCF77_SOURCE_DIR) + "/tests/data/realdata/pollin-dcf1-1800s.vcd",
                    folder + "/recording.vcd");
        return folder;
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", FDir.filePath("bin") + ":" + env.value("PATH"));
        env.insert("LD_PRELOAD", DCF77_FAKE_GPIO_PRELOAD); // the fake device and the fake chip
        env.insert("DCF77_FAKE_DEVICE", kFakeDevice);
        env.insert("DCF77_FAKE_LOG", FDir.filePath("fake.log"));
        env.insert("DCF77_FAKE_SCRIPT", FDir.filePath("script.txt"));
        env.insert("DCF77_FAKE_GPIO_CHIP", kFakeChip);
        env.insert("DCF77_FAKE_GPIO_SCRIPT", FDir.filePath("script.txt"));
        return env;
    }

    // The block as run here: the device and installed paths of the page point into this test.
    static QString AsRunHere(QString text, const TRun &run) {
        if (run.Rewrite) {
            const QStringList parts = QString(run.Rewrite).split("=>");
            text.replace(parts[0], parts[1]);
        }
        text.replace("/usr/libexec/dcf77-setclock", kBuildDir + "/bin/dcf77-setclock");
        text.replace("/usr/sbin/dcf77d", "dcf77d");
        text.replace("/dev/ttyUSB0", kFakeDevice);
        text.replace("gpiochip0:", kFakeChip + ":");
        return text;
    }

    // Runs the block on a terminal of its own, as a reader would (script(1) gives it one: a
    // pipeline's output comes line by line), and ends one that runs until Ctrl-C by typing
    // Ctrl-C on that terminal.
    QString Run(const QString &page, const QString &block, const TRun &run, int *exitCode) {
        QProcess terminal;
        terminal.setWorkingDirectory(FolderFor(page));
        terminal.setProcessEnvironment(Environment());
        terminal.setProcessChannelMode(QProcess::MergedChannels);
        terminal.start("script",
                       {"--quiet", "--return", "--flush", "--command", block, "/dev/null"});
        if (!terminal.waitForStarted(10000)) return "script(1) did not start";
        if (run.InterruptAfterMs > 0) {
            terminal.waitForFinished(run.InterruptAfterMs);
            terminal.write("\x03");
        }
        terminal.closeWriteChannel();
        terminal.waitForFinished(60000);
        *exitCode = terminal.exitStatus() == QProcess::NormalExit ? terminal.exitCode() : -1;
        return QString::fromUtf8(terminal.readAll()).remove('\r');
    }

    QTemporaryDir FDir;
};

const char *const kPages[] = {"dcf77-capture.1", "dcf77-capture.5",  "dcf77-monitor.1",
                              "dcf77-replay.1",  "dcf77-setclock.8", "dcf77d.8"};

TEST_F(ManPageExamples, EveryExampleRunsAsPrintedOrSaysWhyNot) {
    std::vector<bool> ran(std::size(kRuns), false);
    for (const char *page : kPages) {
        for (const TExample &example : ExamplesOf(page)) {
            SCOPED_TRACE((example.Page + ": " + example.Text).toStdString());
            const auto starts = [&](const char *p, const char *s) {
                return example.Page == p && example.Text.startsWith(s);
            };
            const TRun *run = nullptr;
            for (std::size_t i = 0; i < std::size(kRuns); ++i) {
                if (starts(kRuns[i].Page, kRuns[i].Starts)) {
                    run = &kRuns[i];
                    ran[i] = true;
                }
            }
            bool skipped = false;
            for (const TNotRun &n : kNotRun)
                if (starts(n.Page, n.Starts)) skipped = true;
            if (skipped) continue;
            ASSERT_NE(run, nullptr) << "an example this test neither runs nor excuses";
            int exitCode = 0;
            const QString output =
                Run(example.Page, AsRunHere(example.Text, *run), *run, &exitCode);
            if (run->InterruptAfterMs == 0) {
                EXPECT_EQ(exitCode, 0) << output.toStdString();
            }
            EXPECT_TRUE(QRegularExpression(run->Expect).match(output).hasMatch())
                << output.left(2000).toStdString();
        }
    }
    // A row whose example was changed or removed would otherwise check nothing.
    for (std::size_t i = 0; i < std::size(kRuns); ++i)
        EXPECT_TRUE(ran[i]) << kRuns[i].Page << ": no example starts with " << kRuns[i].Starts;
}

} // namespace
