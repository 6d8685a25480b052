#include "QtPollTimer.h"

TQtPollTimer::TQtPollTimer() {
    // A coarse timer may fire up to 5 % late and drifts against the pulse windows; the decoder
    // times pulses in steps of one interval, so each step should come when it is due.
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { Fire(); });
}

// A polling step switches its timer off while it runs and on again at its end, so that steps
// never overlap. Restarting the QTimer there would begin each interval only after the step and
// the wake-up latency, stretching every step (5.2 ms instead of 5) and with it the phase-1
// samples of the pulse timer: a 100 ms pulse would measure 88 instead of 95. So while the
// handler runs, the switch is only noted and the QTimer keeps its cadence; events of a switched
// off timer are dropped, and one still off when its handler ends is stopped for good.
void TQtPollTimer::SetEnabled(bool enabled) {
    FEnabled = enabled;
    if (FInHandler) return;
    if (enabled && !FTimer.isActive()) FTimer.start();
    if (!enabled) FTimer.stop();
}

void TQtPollTimer::Fire() {
    if (!FEnabled || !OnTimer) return;
    FInHandler = true;
    OnTimer();
    FInHandler = false;
    if (!FEnabled) FTimer.stop();
}

void TQtPollTimer::SetName(const std::string &name) {
    FTimer.setObjectName(QString::fromStdString(name));
}
