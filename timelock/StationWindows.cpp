#include "StationWindows.h"

#include <algorithm>
#include <vector>

namespace {

// After the longest pulse, the quiet part starts this much later (a stretched pulse ends late).
constexpr double kQuietAfterLongestMs = 50;
// The quiet sample lies this far into the quiet part where the second leaves room for it.
constexpr double kQuietSampleDelayMs = 150;
constexpr double kSecondMs = 1000;

bool Fills(const TSymbolShape &symbol, double fromMs, double toMs) {
    const double middle = (fromMs + toMs) / 2;
    return std::any_of(symbol.Pulses.begin(), symbol.Pulses.end(), [middle](const TPulseSpan &p) {
        return p.FromMs < middle && middle < p.ToMs;
    });
}

} // namespace

TSecondWindows SecondWindowsOf(const TStationTable &table) {
    std::vector<int> bounds;
    for (const TSymbolShape &symbol : table.Symbols)
        for (const TPulseSpan &pulse : symbol.Pulses) {
            bounds.push_back(pulse.FromMs);
            bounds.push_back(pulse.ToMs);
        }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    TSecondWindows w = kDcf77Windows;
    w.PulseFrom = bounds[0] + kWindowMarginMs;
    w.PulseTo = bounds[1] - kWindowMarginMs;
    int found = 0;
    for (std::size_t i = 1; i + 1 < bounds.size() && found < kMaxSymbolWindows; ++i) {
        const TWindowSpan span{bounds[i] + kWindowMarginMs, bounds[i + 1] - kWindowMarginMs};
        if (found == 0) {
            w.LongFrom = span.From;
            w.LongTo = span.To;
        } else {
            w.More[static_cast<std::size_t>(found - 1)] = span;
        }
        ++found;
    }
    w.MoreWindows = std::max(0, found - 1);
    const double longest = bounds.back();
    w.QuietAfter = longest + kQuietAfterLongestMs;
    w.ReadAt = std::max(kDcf77Windows.ReadAt, longest);
    w.CoarseQuiet = std::min(kDcf77Windows.CoarseQuiet, kSecondMs - w.QuietAfter);
    const double pulseLength = w.PulseTo - w.PulseFrom;
    const double quietEnd = kSecondMs - w.EdgeHalf - kWindowMarginMs;
    w.QuietSampleFrom = w.QuietAfter + kQuietSampleDelayMs;
    w.QuietSampleTo = w.QuietSampleFrom + pulseLength;
    if (w.QuietSampleTo > quietEnd) {
        w.QuietSampleFrom = w.QuietAfter + kWindowMarginMs;
        w.QuietSampleTo = std::min(quietEnd, w.QuietSampleFrom + pulseLength);
    }
    return w;
}

TSymbolPatterns SymbolPatternsOf(const TStationTable &table, const TSecondWindows &windows) {
    TSymbolPatterns patterns;
    patterns.Count = static_cast<int>(std::min<std::size_t>(table.Symbols.size(), kMaxSymbols));
    patterns.Windows = 1 + windows.MoreWindows;
    for (int s = 0; s < patterns.Count; ++s) {
        const TSymbolShape &symbol = table.Symbols[static_cast<std::size_t>(s)];
        TSymbolPattern &pattern = patterns.Symbol[static_cast<std::size_t>(s)];
        pattern.Pulsed = !symbol.Pulses.empty();
        pattern.Fills[0] = Fills(symbol, windows.LongFrom, windows.LongTo);
        for (int i = 0; i < windows.MoreWindows; ++i) {
            const TWindowSpan &span = windows.More[static_cast<std::size_t>(i)];
            pattern.Fills[static_cast<std::size_t>(i) + 1] = Fills(symbol, span.From, span.To);
        }
    }
    return patterns;
}

namespace {

// Each window's likelihood ratio counts for the symbols that fill it and against the others; a
// missing pulse speaks only for a symbol without one.
std::array<double, kMaxSymbols> SymbolScores(const TSymbolPatterns &patterns,
                                             const TSecondReading &reading) {
    std::array<double, kMaxSymbols> score{};
    for (int s = 0; s < patterns.Count; ++s) {
        const TSymbolPattern &pattern = patterns.Symbol[static_cast<std::size_t>(s)];
        if (!pattern.Pulsed) {
            score[static_cast<std::size_t>(s)] = -1e9;
            continue;
        }
        for (int w = 0; w < patterns.Windows; ++w) {
            const double llr = reading.SymbolLlr[static_cast<std::size_t>(w)];
            score[static_cast<std::size_t>(s)] +=
                pattern.Fills[static_cast<std::size_t>(w)] ? llr / 2 : -llr / 2;
        }
    }
    return score;
}

} // namespace

TSymbolReading ReadSymbol(const TSymbolPatterns &patterns, const TSecondReading &reading) {
    const std::array<double, kMaxSymbols> score = SymbolScores(patterns, reading);
    TSymbolReading best;
    double top = -1e18, second = -1e18;
    for (int s = 0; s < patterns.Count; ++s) {
        const double v = score[static_cast<std::size_t>(s)];
        if (v > top) {
            second = top;
            top = v;
            best.Symbol = static_cast<std::int8_t>(s);
        } else if (v > second) {
            second = v;
        }
    }
    best.MarginNats = top - second;
    return best;
}

std::array<double, 2> ReadChannels(const TStationTable &table, const TSymbolPatterns &patterns,
                                   const TSecondReading &reading) {
    const std::array<double, kMaxSymbols> score = SymbolScores(patterns, reading);
    // The best data symbol sending each value of each channel.
    std::array<std::array<double, 2>, 2> best{};
    for (auto &channel : best)
        channel.fill(-1e18);
    for (int s = 0; s < patterns.Count; ++s) {
        const TSymbolShape &symbol = table.Symbols[static_cast<std::size_t>(s)];
        if (symbol.Marker || !patterns.Symbol[static_cast<std::size_t>(s)].Pulsed) continue;
        const std::array<std::int8_t, 2> bits = {symbol.A, symbol.B};
        for (std::size_t c = 0; c < 2; ++c)
            if (bits[c] >= 0) {
                double &b = best[c][static_cast<std::size_t>(bits[c])];
                b = std::max(b, score[static_cast<std::size_t>(s)]);
            }
    }
    std::array<double, 2> llr{};
    for (std::size_t c = 0; c < 2; ++c)
        if (best[c][0] > -1e17 && best[c][1] > -1e17) llr[c] = best[c][1] - best[c][0];
    return llr;
}
