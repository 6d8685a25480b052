// dcf77-capture PORT [--seconds N]: records the modem lines of a port, one polling step per line.

#include "BuildInfo.h"
#include "LineCapture.h"
#include "NearestOption.h"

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
        "<mask>\" lines (CTS 1, DSR 2, DCD 4, RI 8) to standard output, for dcf77-replay.");
    // Not addHelpOption(): its --help-all, for Qt's own options, has no use here.
    const QCommandLineOption help({"h", "help"}, "Print this text.");
    const QCommandLineOption version({"v", "version"}, "Print the program's version.");
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument("PORT",
                                 "COM1 to COM10, /dev/ttyUSB0, ... or \"Simulated signal\"");
    const QCommandLineOption seconds("seconds", "Stop after N seconds (default: at Ctrl-C).", "N");
    parser.addOption(seconds);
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
            UnknownOptionText(given, {"--seconds", "--help", "--version", "-h", "-v"}));
    } else if (!ok && parser.errorText().startsWith("Missing value")) {
        problem = "--seconds needs a number of seconds";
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
    if (!problem.isEmpty()) {
        std::cerr << "dcf77-capture: " << problem.toStdString() << "\n"
                  << "Usage: dcf77-capture [--seconds N] PORT\n"
                     "Try 'dcf77-capture --help'.\n";
        return kCaptureExitUsage;
    }
    options.Port = ports.front().toStdString();
    std::ios::sync_with_stdio(false);
    return RunLineCapture(options, std::cout, std::cerr);
}
