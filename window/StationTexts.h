#pragma once

// The reception window's words for what a station sends, built from its tables: where its pulses
// belong on the pulse-length chart, how many pulses lay near each length, and the received time
// in the station's zone.

#include "ReceptionFigures.h"
#include "StationPulses.h"
#include "StationTable.h"

#include <QString>

#include <cstdint>

// The legend of the expectation marks: "where 0 bits (100 ms) and 1 bits (200 ms) belong".
QString ExpectedPulsesLegend(const TStationPulses &pulses);
// For a screen reader: "590 pulses in the last 10 minutes: 300 near 100 ms (0 bits), 288 near
// 200 ms (1 bits), 2 elsewhere".
QString PulseLengthsSummary(const TPulseHistogram &histogram, const TStationPulses &pulses);
// The pulses of the histogram in the bins within 15 ms of a length.
std::uint32_t PulsesNear(const TPulseHistogram &histogram, int lengthMs);
// "2026-12-20 01:00:00 CET (UTC+1)"; a zone that is UTC itself goes without its offset.
QString CivilTimeText(std::int64_t utcS, bool summerTime, const TTimeScale &scale);
// "yyyy-MM-dd HH:mm:ss" of POSIX seconds.
QString DateTimeText(std::int64_t unixS);
