// dcf77-monitor: the window on the system's serial ports. With --screenshot FILE it renders the
// window in its start state to an image file and ends, for the documentation.

#include "Dcf77Platform.h"
#include "PortList.h"
#include "Startup.h"
#include "uDCF77Form.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    PrepareApplication();

    QCommandLineParser parser;
    const QCommandLineOption screenshot("screenshot", "Render the window to FILE and exit.",
                                        "FILE");
    parser.addOption(screenshot);
    parser.process(app);

    TMainForm form(TMainFormServices{SystemDcf77Platform(), SystemSerialPorts});
    if (parser.isSet(screenshot)) return form.grab().save(parser.value(screenshot)) ? 0 : 1;
    form.show();
    return app.exec();
}
