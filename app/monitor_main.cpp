// dcf77-monitor: the window on the system's serial ports.
//
// The program's only options for its users are --help and --version, answered before any
// window system is needed, so that they work on a box without a display. For tests and the
// documentation it takes these, hidden from --help:
//   --screenshot FILE     renders the window to FILE and ends; with --quit-after, at that moment
//   --port NAME           chooses this item of the port box at start, as the user would; a device
//                         path that the system does not list (a test's fake device) is added
//   --trace FILE          appends what the window shows, one JSON object per line, after every
//                         frame event
//   --quit-after SECONDS  closes the window after this many seconds
// The clock is never set unless the user checks "System auto update", which no option does.

#include "BuildInfo.h"
#include "Dcf77Platform.h"
#include "DisplaySnapshot.h"
#include "PortComboBox.h"
#include "PortList.h"
#include "Startup.h"
#include "StopSignals.h"
#include "SystemClock.h"
#include "uDCF77Form.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

constexpr const char *kHelp = R"(Usage: dcf77-monitor [--help] [--version]

Shows the DCF77 time signal that a receiver module on a serial port delivers: the modem lines,
every second's bit as it arrives, the decoded date and time, and the computer's own date, time
and zone. The port is chosen in the window; with "System auto update" checked, the computer's
clock is set from the signal once a minute.

Options:
  -h, --help     print this text
  -v, --version  print the program's version

See dcf77-monitor(1) for receivers, serial adapters and setting the clock.
)";

QCommandLineOption HiddenOption(const QString &name, const QString &value) {
    QCommandLineOption option(name, QString(), value);
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

bool ChoosePortAtStart(TMainForm &form, const QString &port) {
    form.cbPort->RefreshItems();
    const int index = form.cbPort->findText(port);
    if (index < 0) return false;
    form.cbPort->setCurrentIndex(index);
    form.cbPortChange();
    return true;
}

// Answers --help and --version, or nothing when neither is asked. It runs before the
// application object exists, which would need a display; Qt's own options (-platform, -style, ...)
// are not known yet, so other unknown options are left for the check after it.
std::optional<int> AnswerHelpOrVersion(QCommandLineParser &parser, int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    parser.parse(arguments);
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("dcf77-monitor %s\n", kProgramVersion);
        return 0;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[]) {
    QCommandLineParser parser;
    // "-style fusion" is one option, not -s -t -y ... (which would hold -h).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption screenshot = HiddenOption("screenshot", "FILE");
    const QCommandLineOption port = HiddenOption("port", "NAME");
    const QCommandLineOption trace = HiddenOption("trace", "FILE");
    const QCommandLineOption quitAfter = HiddenOption("quit-after", "SECONDS");
    parser.addOptions({screenshot, port, trace, quitAfter});
    parser.addOption(QCommandLineOption(QStringList{"h", "help"}));
    parser.addOption(QCommandLineOption(QStringList{"v", "version"}));
    if (const std::optional<int> answered = AnswerHelpOrVersion(parser, argc, argv))
        return *answered;

    PrepareDisplayConnection();
    QApplication app(argc, argv);
    PrepareApplication();
    if (!parser.parse(QApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString problem =
            parser.errorText().isEmpty()
                ? QStringLiteral("unexpected argument ") + parser.positionalArguments().constFirst()
                : parser.errorText();
        std::fprintf(stderr, "dcf77-monitor: %s\nTry 'dcf77-monitor --help'.\n",
                     qPrintable(problem));
        return 2;
    }

    TMainFormServices services;
    services.Platform = SystemDcf77Platform();
    services.ListSerialPorts = SystemSerialPorts;
    services.ListGpioLines = SystemGpioLines;
    services.SetClock = SystemClockSetter();
    const QString portName = parser.value(port);
    if (portName.startsWith(QLatin1String("/dev/")))
        services.ListSerialPorts = [portName] { return SystemSerialPorts() << portName; };
    TMainForm form(std::move(services));
    // Asked to stop from outside, the window closes as if its user closed it: polling stops, DTR
    // and RTS drop, the port closes and its lock file goes.
    const TStopSignals stopSignals;
    QObject::connect(&stopSignals, &TStopSignals::StopRequested, &form, [&form] { form.close(); });

    if (parser.isSet(screenshot) && !parser.isSet(quitAfter))
        return form.grab().save(parser.value(screenshot)) ? 0 : 1;

    QFile traceFile(parser.value(trace));
    if (parser.isSet(trace)) {
        if (!traceFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
            std::fprintf(stderr, "dcf77-monitor: cannot write %s\n",
                         qPrintable(parser.value(trace)));
            return 2;
        }
        QObject::connect(&form, &TMainForm::DataShown, &form, [&] {
            traceFile.write(QJsonDocument(DisplaySnapshot(form)).toJson(QJsonDocument::Compact));
            traceFile.write("\n");
            traceFile.flush();
        });
    }

    form.show();
    if (parser.isSet(port) && !ChoosePortAtStart(form, portName)) {
        std::fprintf(stderr, "dcf77-monitor: no port %s\n", qPrintable(portName));
        return 2;
    }
    if (parser.isSet(quitAfter)) {
        const int ms = static_cast<int>(parser.value(quitAfter).toDouble() * 1000);
        QTimer::singleShot(ms, &form, [&] {
            if (parser.isSet(screenshot)) form.grab().save(parser.value(screenshot));
            form.close();
        });
    }
    return app.exec();
}
