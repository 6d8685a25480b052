// dcf77-monitor: the window on the system's serial ports.
//
// The program has no options for its users. For tests and the documentation it takes these,
// hidden from --help:
//   --screenshot FILE     renders the window to FILE and ends; with --quit-after, at that moment
//   --port NAME           chooses this item of the port box at start, as the user would; a device
//                         path that the system does not list (a test's fake device) is added
//   --trace FILE          appends what the window shows, one JSON object per line, after every
//                         frame event
//   --quit-after SECONDS  closes the window after this many seconds
// The clock is never set unless the user checks "System auto update", which no option does.

#include "Dcf77Platform.h"
#include "DisplaySnapshot.h"
#include "PortComboBox.h"
#include "PortList.h"
#include "Startup.h"
#include "SystemClock.h"
#include "uDCF77Form.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

#include <cstdio>

namespace {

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

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    PrepareApplication();

    QCommandLineParser parser;
    const QCommandLineOption screenshot = HiddenOption("screenshot", "FILE");
    const QCommandLineOption port = HiddenOption("port", "NAME");
    const QCommandLineOption trace = HiddenOption("trace", "FILE");
    const QCommandLineOption quitAfter = HiddenOption("quit-after", "SECONDS");
    parser.addOptions({screenshot, port, trace, quitAfter});
    parser.addHelpOption();
    parser.process(app);

    TMainFormServices services;
    services.Platform = SystemDcf77Platform();
    services.ListSerialPorts = SystemSerialPorts;
    services.SetClock = SetSystemClockUtc;
    const QString portName = parser.value(port);
    if (portName.startsWith(QLatin1String("/dev/")))
        services.ListSerialPorts = [portName] { return SystemSerialPorts() << portName; };
    TMainForm form(std::move(services));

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
