#pragma once

// TDcf77Obj: the whole decoder as one object. Given a serial port name it opens the port, holds
// RTS and DTR active for the receiver module while it lives, polls the input lines every 5 ms,
// decodes the time code and reports through three events. It owns its serial component and its
// polling timer; where they come from (a real port, a simulated receiver, fakes) is decided by
// the platform handed to it.

#include "Dcf77Decoder.h"
#include "Dcf77Records.h"
#include "PollTimer.h"
#include "SerialComponent.h"
#include "ShortStr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct TDcf77Platform {
    // A new, unopened serial component for the named port.
    std::function<std::unique_ptr<TSerialComponent>(const std::string &port)> NewSerial;
    std::function<std::unique_ptr<TPollTimer>()> NewTimer;
    TDcf77Clock Clock;
    // A thread of the decoder's own (see TDcf77Link). Left empty, a linked decoder lives on its
    // owner's thread and polls on NewTimer's timer.
    std::function<std::unique_ptr<TPollWorker>()> NewWorker;
};

constexpr int kPollIntervalMs = 5;
constexpr const char *kPollTimerName = "Dcf77Timer";

class TDcf77Obj {
public:
    TDcf77Obj(const TShortStr<255> &APort, bool AEnabled, const TDcf77Platform &APlatform);
    ~TDcf77Obj();
    TDcf77Obj(const TDcf77Obj &) = delete;
    TDcf77Obj &operator=(const TDcf77Obj &) = delete;

    void GetTime(TDcf77TimeRec &ATime) const { ATime = FDecoder->Time(); }

    // Why the port could not be opened or stopped answering; empty while all is well.
    std::string LastError() const { return FSerial->LastError(); }
    bool PortOpen() const { return FSerial->IsOpen(); }

    // One polling step, as the timer runs it.
    void TimerTick() { FDecoder->TimerTick(); }

    const TDcf77Decoder &Decoder() const { return *FDecoder; }
    TSerialComponent &Serial() { return *FSerial; }
    TPollTimer &Timer() { return *FTimer; }

    TDcf77StatusEvent OnPortStatus;
    TDcf77LinesEvent OnModemLines;
    TDcf77DataEvent OnData;

private:
    void SerialStatus(TSerialComponent *Sender, THookSerialReason Reason, const std::string &Value);

    TDcf77Clock FClock;
    std::unique_ptr<TSerialComponent> FSerial;
    std::unique_ptr<TPollTimer> FTimer;
    std::unique_ptr<TDcf77Decoder> FDecoder;
};

// The text that the status hook passes on for a reason: "Close ", "Connect ", ... "Unknown ".
std::string SerialReasonPrefix(int reason);
