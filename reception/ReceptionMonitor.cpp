#include "ReceptionMonitor.h"

TReceptionMonitor::TReceptionMonitor(double receiverDelayMs, TTimeLockConfig config)
    : FLock(config), FStats(receiverDelayMs, config.Station) {
    FLock.OnSecond = [this](const TLockSecond &second) { FStats.TakeSecond(second); };
    FLock.OnMinute = [this](const TLockMinute &minute) { FStats.TakeMinute(minute); };
}

void TReceptionMonitor::Step(double ms, std::uint8_t lineMask, double unixMs) {
    FLock.Step(ms, lineMask);
    FStats.Step(ms, lineMask, unixMs, FLock);
}
