// dcf77d --port NAME [sinks and options]: a DCF77 receiver as a reference clock for chrony and
// ntpd, without a window; or --replay FILE, a recording of one played in its place.

#include "BuildInfo.h"
#include "Dcf77Platform.h"
#include "ReplayService.h"
#include "RunService.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char **argv) {
    const TServiceOptionsResult parsed =
        ParseServiceOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.Options) {
        std::cerr << "dcf77d: " << parsed.Error << "\n"
                  << kServiceUsage << "\nTry 'dcf77d --help'.\n";
        return kServiceExitUsage;
    }
    const TServiceOptions &options = *parsed.Options;
    if (options.Help) {
        std::cout << kServiceUsage << "\n\n" << kServiceHelp;
        return kServiceExitOk;
    }
    if (options.Version) {
        std::cout << "dcf77d " << kProgramVersion << "\n";
        return kServiceExitOk;
    }
    // A recording needs no port, nor the serial library's application object.
    if (options.ReplayFile) return RunReplayService(options);
    if (options.Port == kSimulatedPortName) {
        // Its signal is made from this computer's clock: fed back, it would vouch for itself.
        std::cerr << "dcf77d: the simulated receiver cannot serve as a reference clock: its "
                     "signal is made from this computer's own clock\n"
                  << kServiceUsage << "\n";
        return kServiceExitUsage;
    }
    // The serial library wants an application object; no event loop is run.
    QCoreApplication app(argc, argv);
    return RunService(options);
}
