// dcf77-capture PORT [--seconds N] [--station S]: records the modem lines of a port (or the level
// of a GPIO line, as CTS), one polling step per line, below notes that name the station.

#include "BuildInfo.h"
#include "CaptureNotes.h"
#include "LineCapture.h"
#include "NearestOption.h"
#include "StationName.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <iostream>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("dcf77-capture");
    QCoreApplication::setApplicationVersion(kProgramVersion);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Holds RTS and DTR of PORT active and writes its modem lines every 5 ms as \"<tick> "
        "<mask>\" lines (CTS 1, DSR 2, DCD 4, RI 8) to standard output, for dcf77-replay. A GPIO "
        "line's level is recorded as CTS. Notes at the top (\"# station: dcf77\") name the "
        "program, the port and the station, which dcf77-replay --lock then reads.");
    // Not addHelpOption(): its --help-all, for Qt's own options, has no use here.
    const QCommandLineOption help({"h", "help"}, "Print this text.");
    const QCommandLineOption version({"v", "version"}, "Print the program's version.");
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument("PORT", "COM1 to COM10, /dev/ttyUSB0, ..., a GPIO line "
                                         "(gpiochip0:17, GPIO17) or \"Simulated signal\"");
    const QCommandLineOption seconds("seconds", "Stop after N seconds (default: at Ctrl-C).", "N");
    parser.addOption(seconds);
    const QCommandLineOption activeLow("active-low", "A GPIO line is active while it is low.");
    const QCommandLineOption bias(
        "bias", "A GPIO line's bias: as-is, pull-up, pull-down, disabled.", "BIAS");
    const QCommandLineOption debounce(
        "debounce-us", "The kernel ignores a GPIO line's levels shorter than US (0 to 100000).",
        "US");
    parser.addOptions({activeLow, bias, debounce});
    const QCommandLineOption station(
        "station",
        "The station received: dcf77 (default), msf, wwvb, jjy40, jjy60; noted in the capture "
        "for dcf77-replay, and played by the simulated signal.",
        "S");
    parser.addOption(station);
    // Not process(): a bad option must end with the usage status, not the port error's.
    bool ok = parser.parse(QCoreApplication::arguments());
    if (ok && parser.isSet(help)) parser.showHelp(kCaptureExitOk);
    if (ok && parser.isSet(version)) parser.showVersion();

    // Every refusal names what is wrong before the usage.
    TCaptureOptions options;
    QString problem = ok ? QString() : parser.errorText();
    // In the words of the other programs: a misspelt option with the nearest valid one.
    if (!ok && !parser.unknownOptionNames().isEmpty()) {
        const QString name = parser.unknownOptionNames().constFirst();
        const std::string given = (name.size() > 1 ? "--" : "-") + name.toStdString();
        problem = QString::fromStdString(
            UnknownOptionText(given, {"--seconds", "--active-low", "--bias", "--debounce-us",
                                      "--station", "--help", "--version", "-h", "-v"}));
    } else if (!ok && parser.errorText().startsWith("Missing value")) {
        // "Missing value after '--bias'.": the option named as the other programs name it.
        const QString text = parser.errorText();
        const qsizetype from = text.indexOf('\''), to = text.lastIndexOf('\'');
        const QString name = to > from + 1 ? text.mid(from + 1, to - from - 1) : "--seconds";
        problem =
            name == "--seconds" ? "--seconds needs a number of seconds" : name + " needs a value";
    }
    const QStringList ports = parser.positionalArguments();
    if (problem.isEmpty() && ports.isEmpty())
        problem = "PORT missing: name the port to record, e.g. /dev/ttyUSB0";
    if (problem.isEmpty() && ports.size() > 1)
        problem = QString("one PORT at a time, not %1: %2").arg(ports.size()).arg(ports.join(' '));
    if (problem.isEmpty() && parser.isSet(seconds)) {
        // The run is timed on the 32-bit millisecond tick count.
        constexpr int kMaxSeconds = 4'294'967;
        const int value = parser.value(seconds).toInt(&ok);
        if (ok && value >= 1 && value <= kMaxSeconds)
            options.Seconds = value;
        else
            problem = QString("--seconds wants a whole number of seconds from 1 to %1, not \"%2\"")
                          .arg(kMaxSeconds)
                          .arg(parser.value(seconds));
    }
    if (problem.isEmpty() && parser.isSet(bias) &&
        !ParseGpioBias(parser.value(bias).toStdString(), options.Gpio.Bias))
        problem = QString("--bias wants as-is, pull-up, pull-down or disabled, not \"%1\"")
                      .arg(parser.value(bias));
    if (problem.isEmpty() && parser.isSet(debounce)) {
        constexpr unsigned kMaxDebounceUs = 100'000;
        const unsigned value = parser.value(debounce).toUInt(&ok);
        if (ok && value <= kMaxDebounceUs)
            options.Gpio.DebounceUs = value;
        else
            problem = QString("--debounce-us wants a whole number of microseconds from 0 to %1, "
                              "not \"%2\"")
                          .arg(kMaxDebounceUs)
                          .arg(parser.value(debounce));
    }
    if (problem.isEmpty() && parser.isSet(station)) {
        const TStationNameResult named = ParseStationName(parser.value(station).toStdString());
        if (named.Station)
            options.Station = *named.Station;
        else
            problem = QString::fromStdString("--station: " + named.Error);
    }
    options.Gpio.ActiveLow = parser.isSet(activeLow);
    if (problem.isEmpty() && !ports.isEmpty() && !IsGpioLineSpec(ports.front().toStdString()) &&
        (parser.isSet(activeLow) || parser.isSet(bias) || parser.isSet(debounce)))
        problem = "--active-low, --bias and --debounce-us are for a GPIO line";
    if (!problem.isEmpty()) {
        std::cerr << "dcf77-capture: " << problem.toStdString() << "\n"
                  << "Usage: dcf77-capture [--seconds N] [--station S] PORT\n"
                     "Try 'dcf77-capture --help'.\n";
        return kCaptureExitUsage;
    }
    options.Port = ports.front().toStdString();
    // The notes a replay reads back; the port and the program for whoever reads the file.
    options.Notes = {"# dcf77-capture " + std::string(kProgramVersion),
                     CaptureNoteLine("port", options.Port),
                     CaptureNoteLine(kStationNoteKey, StationTable(options.Station).Name)};
    std::ios::sync_with_stdio(false);
    return RunLineCapture(options, std::cout, std::cerr);
}
