// Every program, run as a user runs it, tells a misspelt option in the same words, with the
// nearest valid one, and exit status 2; the window does so before it needs a display, so
// without one it neither aborts in Qt nor opens anything.

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

TEST(MisspeltOption, EveryProgramSaysItTheSameWayWithTheNearest) {
    const struct {
        const char *Program;
        QStringList Args;
        std::string FirstLine;
    } cases[] = {
        {DCF77D_PATH,
         {"--prot", "/dev/ttyUSB0"},
         "dcf77d: unknown option --prot (did you mean --port?)"},
        {DCF77_REPLAY_PATH,
         {"--lokc", "capture.txt"},
         "dcf77-replay: unknown option --lokc (did you mean --lock?)"},
        {DCF77_CAPTURE_PATH,
         {"--secnds", "10", "COM1"},
         "dcf77-capture: unknown option --secnds (did you mean --seconds?)"},
        // A misspelt station, in the same words with the nearest station, wherever it is taken.
        {DCF77D_PATH,
         {"--port", "/dev/ttyUSB0", "--station", "wwv"},
         "dcf77d: --station: no station \"wwv\" (did you mean wwvb?): dcf77, msf, wwvb, jjy40 or "
         "jjy60"},
        {DCF77_REPLAY_PATH,
         {"--lock", "--station=mfs", "capture.txt"},
         "dcf77-replay: --station: no station \"mfs\" (did you mean msf?): dcf77, msf, wwvb, "
         "jjy40 or jjy60"},
        {DCF77_CAPTURE_PATH,
         {"--station", "jjy", "COM1"},
         "dcf77-capture: --station: no station \"jjy\" (did you mean jjy40 or jjy60?): dcf77, "
         "msf, wwvb, jjy40 or jjy60"},
        {DCF77_MONITOR_PATH,
         {"--verison"},
         "dcf77-monitor: unknown option --verison (did you mean --version?)"},
        {DCF77_MONITOR_PATH,
         {"-style", "fusion", "--bogus"},
         "dcf77-monitor: unknown option --bogus"},
        {DCF77_SETCLOCK_PATH,
         {"--dryrun", "1", "2"},
         "dcf77-setclock: clock not set: unknown option --dryrun (did you mean --dry-run?)"},
    };
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        noDisplay.remove(name);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.FirstLine);
        QProcess program;
        program.setProcessEnvironment(noDisplay);
        program.start(c.Program, c.Args);
        ASSERT_TRUE(program.waitForFinished(10'000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 2);
        const QByteArray err = program.readAllStandardError();
        EXPECT_EQ(err.left(err.indexOf('\n')).toStdString(), c.FirstLine) << err.toStdString();
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
    }
}
