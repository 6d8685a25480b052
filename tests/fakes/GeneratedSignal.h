#pragma once

// A stretch of generated DCF77 signal as a script for the fake modem-line device: a capture with
// one line per millisecond from the device's open on. The end-to-end runs start it a few seconds
// before a UTC minute, so that the first whole frame begins at that minute.

#include "BuildInfo.h"
#include "Dcf77Signal.h"

#include <QByteArray>

#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>

inline QByteArray GeneratedCapture(std::int64_t startUnixMs, int seconds) {
    std::ostringstream capture;
    WriteCapture(capture, TDcf77Signal{}, startUnixMs, 0, 1.0,
                 static_cast<std::size_t>(seconds) * 1000);
    return QByteArray::fromStdString(capture.str());
}

// The same signal as only its changes, each moved off its millisecond by offsetMs plus a random
// share of jitterMs (uniform in -jitterMs/2 .. jitterMs/2), so that edges fall between the
// milliseconds; the ticks count from 1000 so that none is negative.
inline QByteArray GeneratedEdgeCapture(std::int64_t startUnixMs, int seconds, double offsetMs,
                                       double jitterMs, std::uint64_t seed = 1) {
    const TDcf77Signal signal;
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> share(-0.5, 0.5);
    QByteArray capture;
    std::uint8_t mask = signal.MaskAtUnixMs(startUnixMs);
    capture += "1000 " + QByteArray::number(mask) + "\n";
    char line[64];
    for (std::int64_t ms = 1; ms < std::int64_t{seconds} * 1000; ++ms) {
        const std::uint8_t now = signal.MaskAtUnixMs(startUnixMs + ms);
        if (now == mask) continue;
        mask = now;
        const double at = 1000.0 + static_cast<double>(ms) + offsetMs + jitterMs * share(random);
        std::snprintf(line, sizeof line, "%.6f %u\n", at, static_cast<unsigned>(now));
        capture += line;
    }
    return capture;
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
