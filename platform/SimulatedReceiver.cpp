#include "SimulatedReceiver.h"

#include "Dcf77Platform.h"

#include <QDateTime>

#include <utility>

TSimulatedReceiver::TSimulatedReceiver(TUnixMsClock now, TSignalShape shape)
    : FNow(std::move(now)), FSignal(shape) {}

TSimulatedReceiver::~TSimulatedReceiver() {
    CloseSocket();
}

void TSimulatedReceiver::Connect(const std::string &) {
    FOpen = true;
    ReportStatus(HR_Connect, kSimulatedPortName);
}

void TSimulatedReceiver::CloseSocket() {
    FOpen = false;
    ReportStatus(HR_SerialClose, kSimulatedPortName);
}

std::int64_t TSimulatedReceiver::SystemUnixMs() {
    return QDateTime::currentMSecsSinceEpoch();
}
