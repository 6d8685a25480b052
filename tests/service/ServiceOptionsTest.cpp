// dcf77d's command line: what it takes, and the one-line reason for what it refuses.

#include "ServiceOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ServiceOptions, TakesEveryOptionInBothForms) {
    const TServiceOptionsResult result = ParseServiceOptions(
        {"--port", "/dev/ttyUSB0", "--chrony-sock=/run/dcf77d/ttyUSB0.sock", "--shm", "2",
         "--set-clock", "--offset=-12.5", "--status", "/run/dcf77d/status.json",
         "--metrics=/var/lib/prometheus/node-exporter/dcf77.prom", "--station", "wwvb"});
    ASSERT_TRUE(result.Options.has_value()) << result.Error;
    const TServiceOptions &options = *result.Options;
    EXPECT_EQ(options.Port, "/dev/ttyUSB0");
    EXPECT_EQ(options.ChronySocket, "/run/dcf77d/ttyUSB0.sock");
    EXPECT_EQ(options.ShmUnit, 2);
    EXPECT_TRUE(options.SetClock);
    EXPECT_DOUBLE_EQ(options.ReceiverDelayMs, -12.5);
    EXPECT_EQ(options.StatusFile, "/run/dcf77d/status.json");
    EXPECT_EQ(options.MetricsFile, "/var/lib/prometheus/node-exporter/dcf77.prom");
    EXPECT_EQ(options.Station, TStationId::Wwvb);
    EXPECT_TRUE(options.StationGiven);

    const TServiceOptionsResult gpio = ParseServiceOptions(
        {"--gpio=gpiochip0:17", "--active-low", "--bias", "pull-up", "--debounce-us=2000"});
    ASSERT_TRUE(gpio.Options.has_value()) << gpio.Error;
    EXPECT_EQ(gpio.Options->Gpio, "gpiochip0:17");
    EXPECT_EQ(gpio.Options->Port, "");
    EXPECT_TRUE(gpio.Options->ActiveLow);
    EXPECT_EQ(gpio.Options->Bias, "pull-up");
    EXPECT_EQ(gpio.Options->DebounceUs, 2000u);

    const TServiceOptionsResult bare = ParseServiceOptions({"--port=COM1"});
    ASSERT_TRUE(bare.Options.has_value());
    EXPECT_FALSE(bare.Options->ChronySocket || bare.Options->ShmUnit || bare.Options->SetClock ||
                 bare.Options->StatusFile || bare.Options->ReplayFile);
    // No --station: DCF77, unless a replayed capture's note names another.
    EXPECT_EQ(bare.Options->Station, TStationId::Dcf77);
    EXPECT_FALSE(bare.Options->StationGiven);

    const TServiceOptionsResult replay =
        ParseServiceOptions({"--replay=old.vcd", "--chrony-sock", "/tmp/dcf.sock"});
    ASSERT_TRUE(replay.Options.has_value()) << replay.Error;
    EXPECT_EQ(replay.Options->ReplayFile, "old.vcd");
    EXPECT_EQ(replay.Options->Port, "");
    EXPECT_EQ(replay.Options->ReplayChannel, "");
    const TServiceOptionsResult channel =
        ParseServiceOptions({"--replay", "old.vcd", "--channel=DATA"});
    ASSERT_TRUE(channel.Options.has_value()) << channel.Error;
    EXPECT_EQ(channel.Options->ReplayChannel, "DATA");
    EXPECT_EQ(bare.Options->Station, TStationId::Dcf77);
}

// Like the other programs, dcf77d takes -h and -v for --help and --version.
TEST(ServiceOptions, HelpAndVersionInTheirLongAndShortForms) {
    struct TCase {
        const char *Arg;
        bool Help;
    };
    const TCase cases[] = {{"--help", true}, {"-h", true}, {"--version", false}, {"-v", false}};
    for (const TCase &c : cases) {
        const TServiceOptionsResult result = ParseServiceOptions({c.Arg});
        ASSERT_TRUE(result.Options.has_value()) << c.Arg << ": " << result.Error;
        EXPECT_EQ(result.Options->Help, c.Help) << c.Arg;
        EXPECT_EQ(result.Options->Version, !c.Help) << c.Arg;
    }
    EXPECT_EQ(ParseServiceOptions({"-h=1"}).Error, "--help takes no value");
    EXPECT_EQ(ParseServiceOptions({"-x"}).Error, "unknown option -x");
}

TEST(ServiceOptions, RefusesWithTheReason) {
    struct TCase {
        std::vector<std::string> Args;
        std::string Error;
    };
    const std::string longPath = "/run/" + std::string(120, 'x');
    const TCase cases[] = {
        {{}, "--port, --gpio or --replay is required"},
        {{"--shm", "2"}, "--port, --gpio or --replay is required"},
        {{"--port", "COM1", "--gpio", "GPIO17"},
         "--gpio: a receiver on --port already; give one of the two"},
        {{"--port", "COM1", "--active-low"},
         "--active-low, --bias and --debounce-us are for a --gpio line"},
        {{"--gpio="}, "--gpio: the line is empty"},
        {{"--gpio", "GPIO17", "--bias", "up"},
         "--bias: the bias must be as-is, pull-up, pull-down or disabled, not \"up\""},
        {{"--gpio", "GPIO17", "--debounce-us", "100001"},
         "--debounce-us: the period must be a whole number of microseconds from 0 to 100000, "
         "not \"100001\""},
        {{"--gpio", "GPIO17", "--debounce-us", "-5"},
         "--debounce-us: the period must be a whole number of microseconds from 0 to 100000, "
         "not \"-5\""},
        {{"--replay="}, "--replay: the file name is empty"},
        {{"--prot", "COM1"}, "unknown option --prot (did you mean --port?)"},
        {{"--port", "COM1", "--metrix=m.prom"},
         "unknown option --metrix (did you mean --metrics?)"},
        {{"COM1"}, "unexpected argument COM1 (the port goes with --port)"},
        {{"--port", "COM1", "--channel", "DATA"},
         "--channel names a dump's channel: only with --replay"},
        {{"--port", "COM1", "--replay", "a.vcd"},
         "--replay plays a recording in place of a port or a line: not with --port or --gpio"},
        {{"--gpio", "GPIO17", "--replay", "a.vcd"},
         "--replay plays a recording in place of a port or a line: not with --port or --gpio"},
        {{"--replay", "a.vcd", "--set-clock"},
         "--set-clock cannot be used with --replay: it would set the clock to the recording's "
         "time"},
        {{"--port"}, "--port needs a value"},
        {{"--port="}, "--port: the port name is empty"},
        {{"--port", "COM1", "--shm", "x"},
         "--shm: the unit must be a whole number from 0 to 255, not \"x\""},
        {{"--port", "COM1", "--shm", "256"},
         "--shm: the unit must be a whole number from 0 to 255, not \"256\""},
        {{"--port", "COM1", "--shm", "-1"},
         "--shm: the unit must be a whole number from 0 to 255, not \"-1\""},
        {{"--port", "COM1", "--offset", "5ms"},
         "--offset: the delay must be a number of milliseconds from -1000 to 1000, not \"5ms\""},
        {{"--port", "COM1", "--offset", "1001"},
         "--offset: the delay must be a number of milliseconds from -1000 to 1000, not "
         "\"1001\""},
        {{"--port", "COM1", "--offset", "nan"},
         "--offset: the delay must be a number of milliseconds from -1000 to 1000, not \"nan\""},
        {{"--port", "COM1", "--chrony-sock", longPath},
         "--chrony-sock: the path is longer than a socket's 107 characters"},
        {{"--port", "COM1", "--set-clock=yes"}, "--set-clock takes no value"},
        {{"--port", "COM1", "--metrics="}, "--metrics: the file name is empty"},
        {{"--port", "COM1", "--status", "/run/x", "--metrics", "/run/x"},
         "--metrics: /run/x is already the status file"},
        {{"--port", "COM1", "--verbose"}, "unknown option --verbose"},
        {{"--port", "COM1", "/dev/ttyUSB0"},
         "unexpected argument /dev/ttyUSB0 (the port goes with --port)"},
        {{"--port", "COM1", "--station", "dcf"},
         "--station: no station \"dcf\" (did you mean dcf77?): dcf77, msf, wwvb, jjy40 or jjy60"},
    };
    for (const TCase &c : cases) {
        const TServiceOptionsResult result = ParseServiceOptions(c.Args);
        EXPECT_FALSE(result.Options.has_value());
        EXPECT_EQ(result.Error, c.Error);
    }
}
