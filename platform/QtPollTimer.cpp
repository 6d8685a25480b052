#include "QtPollTimer.h"

TQtPollTimer::TQtPollTimer() {
    // A coarse timer may fire up to 5 % late and drifts against the pulse windows; the decoder
    // times pulses in steps of one interval, so each step should come when it is due.
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
        if (OnTimer) OnTimer();
    });
}

// Enabling a running timer leaves it running as it was: only a change starts or stops it.
void TQtPollTimer::SetEnabled(bool enabled) {
    if (enabled == FTimer.isActive()) return;
    if (enabled)
        FTimer.start();
    else
        FTimer.stop();
}

void TQtPollTimer::SetName(const std::string &name) {
    FTimer.setObjectName(QString::fromStdString(name));
}
