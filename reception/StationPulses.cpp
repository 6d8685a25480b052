#include "StationPulses.h"

#include "ReceptionFigures.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The widths a bin may have, the finest first: the histogram keeps its number of bins, so a
// station with longer pulses gets wider ones.
constexpr std::array<int, 4> kBinWidthsMs = {5, 10, 20, 50};
// Room beyond the longest pulse, for pulses a receiver stretches.
constexpr int kRoomBeyondLongestMs = 100;

// A symbol that carries one bit on one channel is named by the bit ("0 bits"); the others by
// the table's name ("marker", "A1 B0").
std::string ReaderName(const TSymbolShape &symbol) {
    const std::string name(symbol.Name);
    return !symbol.Marker && symbol.B < 0 ? name + " bits" : name;
}

TStationPulses Build(TStationId id) {
    const TStationTable &table = StationTable(id);
    TStationPulses pulses;
    pulses.Station = id;
    int longest = 0;
    for (const TSymbolShape &symbol : table.Symbols) {
        for (const TPulseSpan &span : symbol.Pulses) {
            const int length = span.ToMs - span.FromMs;
            longest = std::max(longest, length);
            auto at =
                std::find_if(pulses.Lengths.begin(), pulses.Lengths.end(),
                             [length](const TExpectedPulse &p) { return p.LengthMs == length; });
            if (at == pulses.Lengths.end())
                at = pulses.Lengths.insert(pulses.Lengths.end(), TExpectedPulse{length, {}});
            const std::string name = ReaderName(symbol);
            if (std::find(at->Symbols.begin(), at->Symbols.end(), name) == at->Symbols.end())
                at->Symbols.push_back(name);
            if (std::find(pulses.StartOffsetsMs.begin(), pulses.StartOffsetsMs.end(),
                          span.FromMs) == pulses.StartOffsetsMs.end())
                pulses.StartOffsetsMs.push_back(span.FromMs);
        }
    }
    std::sort(
        pulses.Lengths.begin(), pulses.Lengths.end(),
        [](const TExpectedPulse &a, const TExpectedPulse &b) { return a.LengthMs < b.LengthMs; });
    std::sort(pulses.StartOffsetsMs.begin(), pulses.StartOffsetsMs.end());
    // A marker without a pulse (DCF77's second 59) leaves its seconds silent.
    if (table.MarkerSymbol >= 0 &&
        table.Symbols[static_cast<std::size_t>(table.MarkerSymbol)].Pulses.empty())
        pulses.PulselessSecondsPerMinute = static_cast<int>(table.Frame.MarkerSeconds.size());
    pulses.HistogramBinMs = kBinWidthsMs.back();
    for (const int width : kBinWidthsMs)
        if (width * kHistogramBins >= longest + kRoomBeyondLongestMs) {
            pulses.HistogramBinMs = width;
            break;
        }
    return pulses;
}

} // namespace

int TStationPulses::HistogramSpanMs() const {
    return HistogramBinMs * kHistogramBins;
}

bool TStationPulses::IsReadable(double lengthMs) const {
    return std::any_of(Lengths.begin(), Lengths.end(), [lengthMs](const TExpectedPulse &p) {
        return std::fabs(lengthMs - p.LengthMs) <= kGoodPulseReachMs;
    });
}

double TStationPulses::DeviationFromStart(double sinceSecondMs) const {
    double nearest = sinceSecondMs;
    for (const int offset : StartOffsetsMs)
        if (std::fabs(sinceSecondMs - offset) < std::fabs(nearest))
            nearest = sinceSecondMs - offset;
    return nearest;
}

const TStationPulses &StationPulses(TStationId station) {
    static const std::array<TStationPulses, kAllStations.size()> all = [] {
        std::array<TStationPulses, kAllStations.size()> built;
        for (std::size_t i = 0; i < kAllStations.size(); ++i)
            built[i] = Build(kAllStations[i]);
        return built;
    }();
    for (const TStationPulses &pulses : all)
        if (pulses.Station == station) return pulses;
    return all.front();
}
