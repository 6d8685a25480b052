// dcf77-monitor: the window on the system's serial ports.
//
// The program's only options for its users are --help and --version, answered (and a bad
// command line refused) before any window system is needed, so that they work on a box without a
// display. For tests and the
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
#include "NearestOption.h"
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
#include <string>
#include <vector>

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

// The options that QApplication itself takes (qguiapplication.cpp, qapplication.cpp), known to
// the first look at the command line so that they pass it; QApplication takes them out of the
// arguments for the second.
constexpr const char *kQtValueOptions[] = {"platform",
                                           "platformpluginpath",
                                           "platformtheme",
                                           "plugin",
                                           "qwindowgeometry",
                                           "qwindowicon",
                                           "qwindowtitle",
                                           "session",
                                           "display",
                                           "geometry",
                                           "name",
                                           "title",
                                           "icon",
                                           "style",
                                           "stylesheet",
                                           "qmljsdebugger"};
constexpr const char *kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb",
                                          "testability"};

void PrintUsageError(const QString &problem) {
    std::fprintf(stderr, "dcf77-monitor: %s\nTry 'dcf77-monitor --help'.\n", qPrintable(problem));
}

// Answers --help and --version, and refuses a bad command line, before the application object
// exists, which would need a display: so both work on a box without one. Nothing when the
// command line is good and asks for neither.
std::optional<int> AnswerBeforeTheDisplay(const QList<QCommandLineOption> &own, int argc,
                                          char *argv[]) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(own);
    for (const char *name : kQtValueOptions)
        parser.addOption(HiddenOption(name, "VALUE"));
    for (const char *name : kQtFlagOptions)
        parser.addOption(HiddenOption(name, QString()));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool ok = parser.parse(arguments);
    if (ok && parser.isSet(QStringLiteral("help"))) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (ok && parser.isSet(QStringLiteral("version"))) {
        std::printf("dcf77-monitor %s\n", kProgramVersion);
        return 0;
    }
    if (!ok && !parser.unknownOptionNames().isEmpty()) {
        std::vector<std::string> names;
        for (const QCommandLineOption &option : own)
            for (const QString &name : option.names())
                names.push_back((name.size() > 1 ? "--" : "-") + name.toStdString());
        const std::vector<std::string_view> known(names.begin(), names.end());
        const QString unknown = parser.unknownOptionNames().constFirst();
        PrintUsageError(QString::fromStdString(
            UnknownOptionText((unknown.size() > 1 ? "--" : "-") + unknown.toStdString(), known)));
        return 2;
    }
    if (!ok || !parser.positionalArguments().isEmpty()) {
        PrintUsageError(parser.errorText().isEmpty() ? QStringLiteral("unexpected argument ") +
                                                           parser.positionalArguments().constFirst()
                                                     : parser.errorText());
        return 2;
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
    const QList<QCommandLineOption> own{screenshot,
                                        port,
                                        trace,
                                        quitAfter,
                                        QCommandLineOption(QStringList{"h", "help"}),
                                        QCommandLineOption(QStringList{"v", "version"})};
    parser.addOptions(own);
    if (const std::optional<int> answered = AnswerBeforeTheDisplay(own, argc, argv))
        return *answered;

    PrepareDisplayConnection();
    QApplication app(argc, argv);
    PrepareApplication();
    // Checked above; what is left once QApplication has taken its own options.
    if (!parser.parse(QApplication::arguments())) {
        PrintUsageError(parser.errorText());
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
