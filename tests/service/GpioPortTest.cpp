// dcf77d on a line of the fake GPIO chip for a few seconds: the line requested as the command
// line asks and released at the stop, and each way of not getting it or losing it told once, in
// the log and the status file, with nothing left held. Short enough for every run of the suite
// and for ThreadSanitizer, which watches the GPIO line's thread here.

#include "FakeGpioChip.h"
#include "GeneratedSignal.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TGpioRun {
    int ExitCode = -1;
    QByteArray Output;
    QByteArray Status;
    std::vector<std::string> ChipEvents;
};

// Starts dcf77d on the chip, lets it run, then stops it as a service manager does or removes
// the chip; ms 0: it is expected to end on its own.
TGpioRun RunOnChip(TFakeGpioChip &chip, const QStringList &args, int ms, bool remove = false) {
    QTemporaryDir dir;
    const QString status = dir.filePath("status.json");
    QProcess service;
    service.setProcessEnvironment(chip.Environment());
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start(DCF77D_PATH, QStringList(args) << "--status" << status);
    EXPECT_TRUE(service.waitForStarted(5000));
    if (ms > 0) {
        QThread::msleep(static_cast<unsigned long>(ms));
        if (remove)
            chip.Vanish();
        else
            service.terminate();
    }
    EXPECT_TRUE(service.waitForFinished(10000));
    QFile file(status);
    file.open(QIODevice::ReadOnly);
    return {service.exitCode(), service.readAll(), file.readAll(), chip.Events()};
}

} // namespace

TEST(GpioPort, TheLineIsRequestedAsAskedWaitedOnAndReleased) {
    struct TCase {
        const char *Name;
        QStringList Options;
        const char *Request; // the flags: input 0x4, both edges 0x30, active-low 0x2, bias
    };
    const TCase cases[] = {
        {"plain", {}, "request 17 flags=34 debounce=0"},
        {"active-low, pull-up, debounced",
         {"--active-low", "--bias", "pull-up", "--debounce-us", "2000"},
         "request 17 flags=136 debounce=2000"},
        {"pull-down", {"--bias", "pull-down"}, "request 17 flags=234 debounce=0"},
        {"bias disabled", {"--bias", "disabled"}, "request 17 flags=434 debounce=0"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeGpioChip chip;
        chip.SetScript(GeneratedCapture(kE2eStartUnixMs, 30));
        const TGpioRun run = RunOnChip(
            chip, QStringList{"--gpio", QString::fromStdString(chip.LineSpec())} << c.Options,
            2000);
        EXPECT_EQ(run.ExitCode, 0) << run.Output.constData();
        EXPECT_EQ(run.Output.count("; waits for line changes"), 1) << run.Output.constData();
        EXPECT_TRUE(run.Output.contains((chip.Name() + ":17 open").c_str()))
            << run.Output.constData();
        EXPECT_EQ(run.ChipEvents, (std::vector<std::string>{c.Request, "release 17"}));
    }
}

// By its name: the line is looked for on the chip.
TEST(GpioPort, ALineIsFoundByItsName) {
    TFakeGpioChip chip;
    const TGpioRun run = RunOnChip(
        chip, {"--gpio", QString::fromStdString(chip.Path() + ":" + TFakeGpioChip::kLineName)},
        1000);
    EXPECT_EQ(run.ExitCode, 0) << run.Output.constData();
    EXPECT_EQ(run.ChipEvents,
              (std::vector<std::string>{"request 17 flags=34 debounce=0", "release 17"}));
}

TEST(GpioPort, EachLineNotHadIsToldWithItsReason) {
    struct TCase {
        const char *Name;
        void (*Configure)(TFakeGpioChip &);
        std::string Line; // after the chip's path
        std::string Error;
    };
    const TCase cases[] = {
        {"busy", [](TFakeGpioChip &chip) { chip.HoldLineElsewhere(); }, ":17",
         ":17: the line is busy (used by \"other\")"},
        {"no permission", [](TFakeGpioChip &chip) { chip.FailOpenWith("EACCES"); }, ":17",
         ": permission denied - add the user to the gpio group"},
        {"no such chip", [](TFakeGpioChip &chip) { chip.FailOpenWith("ENOENT"); }, ":17",
         ": no such GPIO chip"},
        {"no such line", [](TFakeGpioChip &) {}, ":32", ":32: the chip gpiochipFAKE"},
        {"no such name", [](TFakeGpioChip &) {}, ":GPIO99", ":GPIO99: no GPIO line of that name"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeGpioChip chip;
        c.Configure(chip);
        const TGpioRun run =
            RunOnChip(chip, {"--gpio", QString::fromStdString(chip.Path() + c.Line)}, 0);
        EXPECT_EQ(run.ExitCode, 1) << run.Output.constData();
        EXPECT_EQ(run.Output.count(c.Error.c_str()), 1) << run.Output.constData();
        // The status file's JSON escapes the quotes.
        EXPECT_TRUE(run.Status.contains(QByteArray(c.Error.c_str()).replace("\"", "\\\"")))
            << run.Status.constData();
        // Nothing was held, so nothing is left held.
        EXPECT_EQ(run.ChipEvents.size(), 0u);
    }
}

TEST(GpioPort, ARemovedChipIsReportedOnceAndTheLineReleased) {
    TFakeGpioChip chip;
    chip.SetScript(GeneratedCapture(kE2eStartUnixMs, 30));
    chip.ArmVanishing();
    const TGpioRun run =
        RunOnChip(chip, {"--gpio", QString::fromStdString(chip.LineSpec())}, 1500, true);
    EXPECT_EQ(run.ExitCode, 1) << run.Output.constData();
    EXPECT_EQ(run.Output.count("the GPIO chip is gone"), 1) << run.Output.constData();
    EXPECT_TRUE(run.Status.contains("the GPIO chip is gone")) << run.Status.constData();
    EXPECT_EQ(run.ChipEvents,
              (std::vector<std::string>{"request 17 flags=34 debounce=0", "release 17"}));
}
