#pragma once

// A stretch of generated DCF77 signal as a script for the fake modem-line device: a capture with
// one line per millisecond from the device's open on. The end-to-end runs start it a few seconds
// before a UTC minute, so that the first whole frame begins at that minute.

#include "BuildInfo.h"
#include "Dcf77Signal.h"

#include <QByteArray>

#include <chrono>
#include <sstream>

inline QByteArray GeneratedCapture(std::int64_t startUnixMs, int seconds) {
    std::ostringstream capture;
    WriteCapture(capture, TDcf77Signal{}, startUnixMs, 0, 1.0,
                 static_cast<std::size_t>(seconds) * 1000);
    return QByteArray::fromStdString(capture.str());
}

// A UTC minute for the end-to-end runs, which start 5 s before it: 12:00 UTC on 7 July of the
// build year, whose hundred years hold every year the program decodes and every instant the
// clock helper accepts. The frame sent during it carries the minute that follows, 14:01 CEST.
constexpr std::int64_t kE2eMinuteUnixS =
    std::chrono::sys_seconds{
        std::chrono::sys_days{std::chrono::year{kBuildYear} / std::chrono::July / 7} +
        std::chrono::hours{12}}
        .time_since_epoch()
        .count();
constexpr std::int64_t kE2eStartUnixMs = kE2eMinuteUnixS * 1000 - 5000;
constexpr int kE2eSeconds = 70;
