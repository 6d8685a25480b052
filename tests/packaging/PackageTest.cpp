// The Debian package as a user gets it: made by CPack from this build, unpacked with dpkg-deb into
// a temporary root, and its programs run from there, on a machine without a display.

#include "Dcf77Signal.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>

namespace {

struct TRun {
    int ExitCode = -1;
    QString Out, Err;
};

// Runs a program to its end. Without a display, as on a headless box: a program that built its
// window system's application object for --help or --version fails here instead of answering.
// Only a window that must come up gets Qt's offscreen platform.
TRun RunProgram(const QString &program, const QStringList &args,
                const QString &windowPlatform = "xcb") {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("LD_PRELOAD");
    env.insert("QT_QPA_PLATFORM", windowPlatform);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    TRun run;
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit) {
        run.Err = program + ": did not end normally: " + process.errorString() + "\n" +
                  QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }
    run.ExitCode = process.exitCode();
    run.Out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.Err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// The package, made once for all tests: its file, its unpacked tree and its control fields.
class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Dir = std::make_unique<QTemporaryDir>();
        Problem = Make();
    }
    static void TearDownTestSuite() { Dir.reset(); }

    void SetUp() override { ASSERT_EQ(Problem.toStdString(), ""); }

    static QString Tree(const QString &path) { return Dir->filePath("root/" + path); }

    static QString Field(const QString &name) {
        const TRun run = RunProgram("dpkg-deb", {"--field", DebFile, name});
        return run.Out.trimmed();
    }

    // The programs that the build installs, as DIR/NAME under /usr.
    static QStringList InstalledPrograms() {
        return QString(DCF77_INSTALLED_PROGRAMS).split(',', Qt::SkipEmptyParts);
    }

    static inline std::unique_ptr<QTemporaryDir> Dir;
    static inline QString Problem, DebFile;

private:
    static QString Make() {
        if (!Dir->isValid()) return "no temporary folder";
        const QString out = Dir->filePath("deb");
        TRun run = RunProgram("cpack", {"--config", DCF77_CPACK_CONFIG, "-B", out});
        if (run.ExitCode != 0) return "cpack failed:\n" + run.Out + run.Err;
        const QStringList debs = QDir(out).entryList({"*.deb"}, QDir::Files);
        if (debs.size() != 1) return "cpack made " + QString::number(debs.size()) + " packages";
        DebFile = out + "/" + debs.front();
        run = RunProgram("dpkg-deb", {"-x", DebFile, Dir->filePath("root")});
        if (run.ExitCode != 0) return "dpkg-deb -x failed: " + run.Err;
        return {};
    }
};

TEST_F(Package, ControlFieldsNameThePackageItsVersionAndWhatItNeeds) {
    EXPECT_EQ(QFileInfo(DebFile).fileName().toStdString(),
              "dcf77_" DCF77_PROJECT_VERSION "_" +
                  RunProgram("dpkg", {"--print-architecture"}).Out.trimmed().toStdString() +
                  ".deb");
    EXPECT_EQ(Field("Package"), "dcf77");
    EXPECT_EQ(Field("Version"), DCF77_PROJECT_VERSION);
    EXPECT_EQ(Field("Section"), "utils");
    EXPECT_TRUE(Field("Maintainer").endsWith("<" DCF77_CONTACT_ADDRESS ">"));
    // The libraries come from the programs themselves, the fonts and script tools by name.
    const QStringList depends = Field("Depends").split(", ");
    for (const char *package :
         {"libqt6widgets6", "libqt6serialport6", "libqt6svg6", "libc6", "fonts-crosextra-carlito",
          "fonts-liberation", "adduser", "libcap2-bin"})
        EXPECT_TRUE(depends.filter(QRegularExpression(QString("^%1( |$)").arg(package))).size() ==
                    1)
            << package << " not in " << Field("Depends").toStdString();
    const QStringList description = Field("Description").split('\n');
    EXPECT_GE(description.size(), 5) << "a summary and a paragraph at least";
}

TEST_F(Package, HoldsTheProgramsDocumentsAndDesktopFiles) {
    QStringList expected = InstalledPrograms();
    ASSERT_TRUE(expected.contains("bin/dcf77-monitor"));
    ASSERT_TRUE(expected.contains("bin/dcf77-replay"));
    ASSERT_TRUE(expected.contains("bin/dcf77-capture"));
    expected += {"share/doc/dcf77/copyright",
                 "share/doc/dcf77/changelog.gz",
                 "share/applications/dcf77-monitor.desktop",
                 "share/icons/hicolor/scalable/apps/dcf77-monitor.svg",
                 "share/metainfo/org.example.dcf77_monitor.metainfo.xml",
                 "share/man/man5/dcf77-capture.5.gz"};
    for (const QString &path : expected)
        EXPECT_TRUE(QFileInfo(Tree("usr/" + path)).isFile()) << path.toStdString();
    // Nothing outside /usr, and no program that was not recorded with its manual page.
    EXPECT_EQ(QDir(Tree("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"usr"});
    for (const QString dir : {"bin", "libexec", "sbin"})
        for (const QString &name : QDir(Tree("usr/" + dir)).entryList(QDir::Files))
            EXPECT_TRUE(InstalledPrograms().contains(dir + "/" + name)) << name.toStdString();
}

TEST_F(Package, EveryProgramAnswersVersionAndHelpWithoutADisplay) {
    for (const QString &program : InstalledPrograms()) {
        const QString name = QFileInfo(program).fileName();
        SCOPED_TRACE(name.toStdString());
        // Each in its long and its short form.
        for (const QString option : {"--version", "-v"}) {
            const TRun version = RunProgram(Tree("usr/" + program), {option});
            EXPECT_EQ(version.ExitCode, 0) << option.toStdString() << version.Err.toStdString();
            EXPECT_EQ(version.Out, name + " " DCF77_PROJECT_VERSION "\n");
            EXPECT_EQ(version.Err, "");
        }
        for (const QString option : {"--help", "-h"}) {
            const TRun help = RunProgram(Tree("usr/" + program), {option});
            EXPECT_EQ(help.ExitCode, 0) << option.toStdString() << help.Err.toStdString();
            EXPECT_TRUE(help.Out.startsWith("Usage: ")) << help.Out.toStdString();
            EXPECT_TRUE(help.Out.contains("--version")) << help.Out.toStdString();
        }
    }
}

// Every program as Debian hardens its own (dpkg-buildflags): PIE, a stack protector, FORTIFY,
// relro and immediate binding, as hardening-check finds them. Two of its checks cannot pass here,
// for reasons outside the programs: control-flow protection needs a C library whose start files
// carry the CET property, which Debian 12's lack; and FORTIFY has nothing to check in a program
// whose only fortifiable calls copy into or fill buffers sized at run time (the memcpy, memmove
// and memset of std::string and std::vector), which hardening-check reports as "only unprotected
// functions". Such a program passes when those are all it names; any other unprotected function
// (strcpy, sprintf, read, ...) fails it.
TEST_F(Package, EveryProgramIsHardened) {
    const QStringList sizedAtRunTime = {"memcpy", "memmove", "memset"};
    for (const QString &program : InstalledPrograms()) {
        SCOPED_TRACE(program.toStdString());
        const QString file = Tree("usr/" + program);
        const TRun check = RunProgram("hardening-check", {"--nocfprotection", "--verbose", file});
        ASSERT_NE(check.ExitCode, -1) << "hardening-check is missing: run tools/setup test";
        if (check.ExitCode == 0) continue;
        const TRun withoutFortify =
            RunProgram("hardening-check", {"--nocfprotection", "--nofortify", file});
        EXPECT_EQ(withoutFortify.ExitCode, 0) << withoutFortify.Out.toStdString();
        static const QRegularExpression unprotected(R"(^\s*unprotected: (\S+)$)",
                                                    QRegularExpression::MultilineOption);
        for (auto match = unprotected.globalMatch(check.Out); match.hasNext();) {
            const QString function = match.next().captured(1);
            EXPECT_TRUE(sizedAtRunTime.contains(function))
                << function.toStdString() << " unfortified:\n"
                << check.Out.toStdString();
        }
    }
}

TEST_F(Package, EveryProgramRefusesAnUnknownOptionWithStatus2) {
    for (const QString &program : InstalledPrograms()) {
        const QString name = QFileInfo(program).fileName();
        SCOPED_TRACE(name.toStdString());
        const TRun run = RunProgram(Tree("usr/" + program), {"--no-such-option"}, "offscreen");
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_TRUE(run.Err.contains(name + ": ")) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains("no-such-option")) << run.Err.toStdString();
    }
}

TEST_F(Package, EveryProgramHasItsManualPage) {
    const QStringList sections = QDir(Tree("usr/share/man")).entryList({"man?"}, QDir::Dirs);
    for (const QString &program : InstalledPrograms()) {
        const QString name = QFileInfo(program).fileName();
        SCOPED_TRACE(name.toStdString());
        QString page;
        for (const QString &section : sections) {
            const QString path =
                Tree("usr/share/man/%1/%2.%3.gz").arg(section, name, section.back());
            if (page.isEmpty() && QFileInfo(path).isFile()) page = path; // man1 before man5
        }
        ASSERT_FALSE(page.isEmpty()) << "no manual page";
        const TRun roff = RunProgram("gzip", {"-dc", page});
        ASSERT_EQ(roff.ExitCode, 0) << roff.Err.toStdString();
        for (const char *heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS"})
            EXPECT_TRUE(roff.Out.contains(QString("\n.SH %1\n").arg(heading))) << heading;
    }
}

TEST_F(Package, ItsReplayDecodesAGeneratedMinute) {
    using namespace std::chrono;
    // The frame sent from 2026-03-02 11:59 UTC carries Monday 13:00 CET.
    const std::int64_t startMs = sys_time<milliseconds>(sys_days{2026y / March / 2d} + 11h + 59min)
                                     .time_since_epoch()
                                     .count();
    const QString capture = Dir->filePath("minute.txt");
    {
        std::ofstream file(capture.toStdString());
        WriteCapture(file, TDcf77Signal(), startMs, 1000, 5.0, 12'400);
    }
    const TRun replay = RunProgram(Tree("usr/bin/dcf77-replay"), {"--year", "2026", capture});
    ASSERT_EQ(replay.ExitCode, 0) << replay.Err.toStdString();
    QJsonObject complete;
    for (const QString &line : replay.Out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
        if (event["Status"].toInt() == 2) complete = event;
    }
    const QJsonObject time = complete["Time"].toObject();
    EXPECT_EQ(time["AllOk"].toInt(), 1);
    EXPECT_EQ(time["DayOfWeekStr"].toString(), "Monday");
    EXPECT_EQ(QStringList({time["YearStr"].toString(), time["MonthStr"].toString(),
                           time["DayStr"].toString(), time["HourStr"].toString(),
                           time["MinuteStr"].toString()})
                  .join(' '),
              "2026 03 02 13 00");
}

} // namespace
