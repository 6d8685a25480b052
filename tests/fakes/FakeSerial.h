#pragma once

// A serial component and a poll timer that a test drives by hand. Both write what is done to
// them into one shared log, so a test can check the order of Create and Destroy.

#include "PollTimer.h"
#include "SerialComponent.h"
#include "uDCF77.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using TCallLog = std::vector<std::string>;

class TFakeSerial : public TSerialComponent {
public:
    explicit TFakeSerial(TCallLog &log) : FLog(log) {}
    ~TFakeSerial() override { CloseSocket(); }

    // What the test sets: the lines' state, and whether the port exists.
    std::uint8_t Mask = 0;
    bool Exists = true;
    std::string Error;

    void Connect(const std::string &port) override {
        FDevice = "/dev/fake/" + port;
        FLog.push_back("open " + port);
        FOpen = Exists;
        if (FOpen)
            ReportStatus(HR_Connect, FDevice);
        else
            Error = port + ": no such port";
    }
    void SetRTS(bool active) override { FLog.push_back(active ? "RTS on" : "RTS off"); }
    void SetDTR(bool active) override { FLog.push_back(active ? "DTR on" : "DTR off"); }
    void CloseSocket() override {
        FLog.push_back("close");
        FOpen = false;
        ReportStatus(HR_SerialClose, FDevice);
    }
    std::string LastError() const override { return Error; }
    bool IsOpen() const override { return FOpen; }

    bool CTS() override { return Read(LineCTS); }
    bool DSR() override { return Read(LineDSR); }
    bool Carrier() override { return Read(LineDCD); }
    bool Ring() override { return Read(LineRI); }

    // Lets a test raise any status reason.
    void Report(THookSerialReason reason, const std::string &value) { ReportStatus(reason, value); }

private:
    bool Read(std::uint8_t line) const { return FOpen && (Mask & line) != 0; }

    TCallLog &FLog;
    std::string FDevice;
    bool FOpen = false;
};

class TFakePollTimer : public TPollTimer {
public:
    explicit TFakePollTimer(TCallLog &log) : FLog(log) {}
    ~TFakePollTimer() override { FLog.push_back("timer freed"); }

    void SetInterval(int ms) override { FInterval = ms; }
    int Interval() const override { return FInterval; }
    void SetEnabled(bool enabled) override {
        FEnabled = enabled;
        FLog.push_back(enabled ? "timer on" : "timer off");
    }
    bool Enabled() const override { return FEnabled; }
    void SetName(const std::string &name) override { FName = name; }
    std::string Name() const override { return FName; }

    // What the owner's event loop would do when the interval has passed.
    void Fire() {
        if (FEnabled && OnTimer) OnTimer();
    }

private:
    TCallLog &FLog;
    int FInterval = 0;
    bool FEnabled = false;
    std::string FName;
};

// A platform whose serial components and timers are these fakes; the latest of each is kept
// for the test to drive.
struct TFakePlatform {
    TCallLog Log;
    std::uint32_t Now = 1'000'000;
    int FirstYear = 2018; // decoded years lie within the hundred years from it
    bool PortsExist = true;
    TFakeSerial *Serial = nullptr;
    TFakePollTimer *Timer = nullptr;

    TDcf77Platform Platform() {
        return {[this](const std::string &) {
                    auto serial = std::make_unique<TFakeSerial>(Log);
                    serial->Exists = PortsExist;
                    Serial = serial.get();
                    return std::unique_ptr<TSerialComponent>(std::move(serial));
                },
                [this] {
                    auto timer = std::make_unique<TFakePollTimer>(Log);
                    Timer = timer.get();
                    return std::unique_ptr<TPollTimer>(std::move(timer));
                },
                {[this] { return Now; }, [this] { return FirstYear; }},
                // No poll thread: the decoder lives on the test's thread, which fires its timer.
                {}};
    }
};
