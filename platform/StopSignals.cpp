#include "StopSignals.h"

#ifndef _WIN32
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler's end and the event loop's end of a socket pair: a handler may do next to nothing,
// but writing one byte is safe in it.
int gSignalSocket[2] = {-1, -1};

extern "C" void ForwardStopSignal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(gSignalSocket[0], &byte, 1);
    errno = saved;
}
#endif

} // namespace

TStopSignals::TStopSignals(QObject *parent) : QObject(parent) {
#ifndef _WIN32
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalSocket) != 0) return;
    // A burst of signals must never block the handler.
    ::fcntl(gSignalSocket[0], F_SETFL, O_NONBLOCK);
    FNotifier = new QSocketNotifier(gSignalSocket[1], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        if (::read(gSignalSocket[1], &byte, 1) == 1) emit StopRequested(byte);
    });
    struct sigaction action {};
    action.sa_handler = ForwardStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals)
        ::sigaction(signal, &action, nullptr);
#endif
}

TStopSignals::~TStopSignals() {
#ifndef _WIN32
    if (!FNotifier) return;
    for (const int signal : kStopSignals)
        std::signal(signal, SIG_DFL);
    delete FNotifier;
    ::close(gSignalSocket[0]);
    ::close(gSignalSocket[1]);
    gSignalSocket[0] = gSignalSocket[1] = -1;
#endif
}
