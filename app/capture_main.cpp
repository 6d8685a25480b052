// dcf77-capture PORT [--seconds N]: records the modem lines of a port, one polling step per line.

#include "LineCapture.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <iostream>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Holds RTS and DTR of PORT active and writes its modem lines every 5 ms as \"<tick> "
        "<mask>\" lines (CTS 1, DSR 2, DCD 4, RI 8) to standard output, for dcf77-replay.");
    parser.addHelpOption();
    parser.addPositionalArgument("PORT",
                                 "COM1 to COM10, /dev/ttyUSB0, ... or \"Simulated signal\"");
    const QCommandLineOption seconds("seconds", "Stop after N seconds (default: at Ctrl-C).", "N");
    parser.addOption(seconds);
    parser.process(app);

    TCaptureOptions options;
    bool ok = parser.positionalArguments().size() == 1;
    if (ok) options.Port = parser.positionalArguments().front().toStdString();
    if (ok && parser.isSet(seconds)) {
        options.Seconds = parser.value(seconds).toInt(&ok);
        ok = ok && *options.Seconds > 0;
    }
    if (!ok) {
        std::cerr << parser.helpText().toStdString();
        return kCaptureExitUsage;
    }
    std::ios::sync_with_stdio(false);
    return RunLineCapture(options, std::cout, std::cerr);
}
