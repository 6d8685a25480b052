#pragma once

// The signal of an end-to-end run: a stretch of generated DCF77 signal as a script for the fake
// modem-line device, one line per millisecond from the device's open on, starting a few seconds
// before a UTC minute so that the first whole frame begins at that minute.

#include "BuildYear.h"
#include "Dcf77Signal.h"

#include <QByteArray>

#include <chrono>
#include <sstream>

// 12:00 UTC on 7 July of the build year, whose hundred years hold every year the program decodes
// and every instant the clock helper accepts: the frame sent during it announces 14:01 CEST.
constexpr std::int64_t kFirstMinuteUnixS =
    std::chrono::sys_seconds{
        std::chrono::sys_days{std::chrono::year{kBuildYear} / std::chrono::July / 7} +
        std::chrono::hours{12}}
        .time_since_epoch()
        .count();
constexpr std::int64_t kLeadInMs = 5000;
constexpr std::int64_t kScriptStartUnixMs = kFirstMinuteUnixS * 1000 - kLeadInMs;

inline QByteArray SignalScript(int seconds) {
    std::ostringstream capture;
    WriteCapture(capture, TDcf77Signal{}, kScriptStartUnixMs, 0, 1.0,
                 static_cast<std::size_t>(seconds) * 1000);
    return QByteArray::fromStdString(capture.str());
}
