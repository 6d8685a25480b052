// dcf77-capture PORT [--seconds N]: records the modem lines of a port, one polling step per line.

#include "BuildInfo.h"
#include "LineCapture.h"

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
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument("PORT",
                                 "COM1 to COM10, /dev/ttyUSB0, ... or \"Simulated signal\"");
    const QCommandLineOption seconds("seconds", "Stop after N seconds (default: at Ctrl-C).", "N");
    parser.addOption(seconds);
    // Not process(): a bad option must end with the usage status, not the port error's.
    bool ok = parser.parse(QCoreApplication::arguments());
    if (ok && parser.isSet(help)) parser.showHelp(kCaptureExitOk);
    if (ok && parser.isSet(version)) parser.showVersion();

    TCaptureOptions options;
    ok = ok && parser.positionalArguments().size() == 1;
    if (ok) options.Port = parser.positionalArguments().front().toStdString();
    if (ok && parser.isSet(seconds)) {
        options.Seconds = parser.value(seconds).toInt(&ok);
        ok = ok && *options.Seconds > 0;
    }
    if (!ok) {
        if (!parser.errorText().isEmpty())
            std::cerr << "dcf77-capture: " << parser.errorText().toStdString() << "\n";
        std::cerr << parser.helpText().toStdString();
        return kCaptureExitUsage;
    }
    std::ios::sync_with_stdio(false);
    return RunLineCapture(options, std::cout, std::cerr);
}
