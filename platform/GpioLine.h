#pragma once

// TGpioLine: a receiver on one line of a GPIO chip, through the Linux GPIO character device
// (uAPI v2 of <linux/gpio.h>, Linux 5.10 on, called directly: Debian 12's libgpiod 1.6 knows
// only the older v1 calls, and newer releases' libgpiod 2 has another API). The line is
// requested as an input with edge detection on both edges; the kernel stamps each edge on
// CLOCK_MONOTONIC as it happens, so the changes need no waiting thread's stamp and come as exact
// as the interrupt. The line's level is the receiver's signal, read as CTS (the modem line a
// receiver on a serial port is read from), so the decoder, the lock and every display see it
// unchanged; RTS and DTR power nothing here and are accepted and ignored.
//
// The line is named "CHIP:LINE" ("gpiochip0:17", "/dev/gpiochip0:17") or by its name alone
// ("GPIO17", looked for on every chip in /dev), or "CHIP:NAME".

#include "LineEdgeSource.h"
#include "SerialComponent.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class TGpioBias { AsIs, PullUp, PullDown, Disabled };

struct TGpioOptions {
    bool ActiveLow = false;
    TGpioBias Bias = TGpioBias::AsIs;
    // The kernel ignores a level that lasts less than this; 0: no debouncing. An edge's stamp is
    // taken once the level has lasted this long, and is moved back by it here.
    unsigned DebounceUs = 0;
};

// "pull-up", "pull-down", "disabled", "as-is"; false for anything else.
bool ParseGpioBias(const std::string &text, TGpioBias &bias);

// A GPIO line as the window lists it: "gpiochip0:17" and the line's name ("GPIO17").
struct TGpioLineEntry {
    std::string Address;
    std::string Name;
};
// Every line of every GPIO chip in /dev (or of these chips), chip by chip; empty where there is
// none.
std::vector<TGpioLineEntry> ListGpioLines();
std::vector<TGpioLineEntry> ListGpioLines(const std::vector<std::string> &chipPaths);
// Whether a port name names a GPIO line rather than a serial port.
bool IsGpioLineSpec(const std::string &port);

class TGpioLine : public TSerialComponent, public TLineEdgeSource {
public:
    explicit TGpioLine(TGpioOptions options = {});
    ~TGpioLine() override; // closes, and so reports one more close event
    TGpioLine(const TGpioLine &) = delete;
    TGpioLine &operator=(const TGpioLine &) = delete;

    void Connect(const std::string &named) override;
    void SetRTS(bool) override {}
    void SetDTR(bool) override {}
    bool CTS() override;
    bool DSR() override { return false; }
    bool Carrier() override { return false; }
    bool Ring() override { return false; }
    void CloseSocket() override;
    std::string LastError() const override;
    bool IsOpen() const override { return FLineFd >= 0; }

    std::string StartEdgeWaiting(TModemLineWaiter::TNotify notify) override;
    void StopEdgeWaiting() override;
    TModemLineWaiter::TTaken TakeEdges() override;
    std::string EdgeFailure() const override;
    TModemLineWaiter::TCheck EdgeCrossCheck() override;
    void ServeGridPoint(TGridPoint *point) override { FGridPoint = point; }

    // "gpiochip0:17" once open, the name as given before.
    const std::string &Device() const { return FDevice; }

private:
    bool ReadLevel(bool &active);
    // Under FLock: every event the kernel holds for us now into the queue.
    void Drain();
    void Run();
    void Fail(const std::string &why);

    const TGpioOptions FOptions;
    std::string FDevice;
    int FLineFd = -1;
    TGridPoint *FGridPoint = nullptr;

    mutable std::mutex FLock;
    std::string FLastError;
    std::vector<TLineEdge> FQueue;
    std::uint8_t FAnnounced = 0;
    std::uint64_t FEvents = 0;    // events read so far
    bool FSuspect = false;        // the latest cross-check found a level not announced
    std::uint64_t FSuspectAt = 0; // FEvents then
    std::int64_t FSuspectSinceNs = 0;
    std::string FFailure;
    TModemLineWaiter::TNotify FNotify;
    int FStopFd = -1;
    std::thread FThread;
};
