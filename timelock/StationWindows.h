#pragma once

// A station's windows within the second and how each of its symbols fills them, derived from its
// table: every place where one symbol's pulse ends and another's goes on bounds a window, so
// each window is either filled or empty in every symbol. The first window is filled by every
// pulse; the others tell the symbols apart. A second's symbol is the one whose pattern of filled
// and empty windows the windows' likelihoods speak for most.

#include "SecondTracker.h"
#include "StationTable.h"

#include <array>
#include <cstdint>

// The windows stay this far from each bound, so that a pulse start a little off or an end a
// little early (a module shortens its reductions) does not spill into the next window.
constexpr double kWindowMarginMs = 10;

TSecondWindows SecondWindowsOf(const TStationTable &table);

// For each symbol of the table, whether its pulse fills each window telling symbols apart (the
// long one first), and whether it has a pulse at all (DCF77's minute mark has none).
struct TSymbolPattern {
    bool Pulsed = true;
    std::array<bool, kMaxSymbolWindows> Fills{};
};
constexpr int kMaxSymbols = 5;
struct TSymbolPatterns {
    int Count = 0, Windows = 0;
    std::array<TSymbolPattern, kMaxSymbols> Symbol{};
};
TSymbolPatterns SymbolPatternsOf(const TStationTable &table, const TSecondWindows &windows);

// The symbol a second's reading speaks for most, and by how many nats over the runner-up.
struct TSymbolReading {
    std::int8_t Symbol = -1;
    double MarginNats = 0;
};
TSymbolReading ReadSymbol(const TSymbolPatterns &patterns, const TSecondReading &reading);

// The soft value of each channel's bit in a second (A, B), in nats, > 0 where a 1 is likelier:
// the data symbol sending a 1 that the reading speaks for most against the one sending a 0. A
// channel the station does not send gives 0.
std::array<double, 2> ReadChannels(const TStationTable &table, const TSymbolPatterns &patterns,
                                   const TSecondReading &reading);
