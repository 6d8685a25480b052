/*
 * Builds the decoder around a serial port and a polling timer and passes its events on to the
 * owner. The serial component comes first because the decoder keeps a reference to it, and the
 * timer is enabled last, once everything a step uses exists. Destruction stops the timer before it
 * touches the port.
 */
#include "uDCF77.h"

#include <array>

std::string SerialReasonPrefix(int reason) {
    static const std::array<const char *, 7> prefixes = {
        "Close ", "Connect ", "CanRead ", "CanWrite ", "ReadCount ", "WriteCount ", "Wait "};
    // The table follows the order of THookSerialReason; a number outside it gets a text instead of
    // an out-of-range read.
    if (reason < 0 || reason >= static_cast<int>(prefixes.size())) return "Unknown ";
    return prefixes[reason];
}

TDcf77Obj::TDcf77Obj(const TShortStr<255> &APort, bool AEnabled, const TDcf77Platform &APlatform)
    : FClock(APlatform.Clock) {
    FSerial = APlatform.NewSerial(APort.str());
    FDecoder = std::make_unique<TDcf77Decoder>(*FSerial, FClock);
    FDecoder->OnModemLines = [this](std::uint8_t lines) {
        // The event is looked up at each call, so the owner may set or replace it after
        // construction.
        if (OnModemLines) OnModemLines(lines);
    };
    FDecoder->OnData = [this](const TDcf77Rec &data) {
        if (OnData) OnData(data);
    };

    FSerial->RaiseExcept = false;
    FSerial->OnStatus = [this](TSerialComponent *sender, THookSerialReason reason,
                               const std::string &value) { SerialStatus(sender, reason, value); };
    // The owner cannot have set OnPortStatus yet, so the outcome of this open is read from
    // PortOpen and LastError.
    FSerial->Connect(APort.str());
    FSerial->SetRTS(true);
    FSerial->SetDTR(true);

    FTimer = APlatform.NewTimer();
    FTimer->SetInterval(kPollIntervalMs);
    FTimer->SetName(kPollTimerName);
    FTimer->Tag = 0;
    FTimer->OnTimer = [this] { TimerTick(); };
    FDecoder->OnTimerEnable = [this](bool enabled) { FTimer->SetEnabled(enabled); };
    FTimer->SetEnabled(AEnabled);
}

TDcf77Obj::~TDcf77Obj() {
    FTimer->SetEnabled(false);
    // The callback uses FTimer, which the next line frees.
    FDecoder->OnTimerEnable = nullptr;
    FTimer.reset();
    FSerial->SetDTR(false);
    FSerial->SetRTS(false);
    // This still reaches the owner's OnPortStatus, so whatever that handler uses must outlive this
    // object.
    FSerial->CloseSocket();
    FSerial.reset(); // reports its own close event once more
}

void TDcf77Obj::SerialStatus(TSerialComponent *, THookSerialReason Reason,
                             const std::string &Value) {
    if (OnPortStatus) OnPortStatus(SerialReasonPrefix(Reason) + Value);
}
