#include "EdgeStepFit.h"

void TEdgeStepFit::Open(double start, double end) {
    FWindow.Open(start, end);
    FCount = 0;
    FOverflow = false;
}

void TEdgeStepFit::Add(const TLevelSegment &segment) {
    const double from = std::max(segment.From, FWindow.Start);
    const double to = std::min(segment.To, FWindow.End);
    if (to <= from) return;
    const double changeMs = (segment.From + segment.To) / 2;
    if (segment.LevelFrom != segment.LevelTo && changeMs >= from && changeMs <= to) {
        if (FCount == kMaxChanges) {
            FOverflow = true;
        } else {
            FChanges[FCount++] = {changeMs, segment.LevelTo > segment.LevelFrom,
                                  FWindow.Covered + (changeMs - from),
                                  FWindow.Active + segment.ActiveWithin(from, changeMs)};
        }
    }
    FWindow.Add(segment);
}

std::optional<double> TEdgeStepFit::Edge(bool inverted, double minCoverage,
                                         double minMarginMs) const {
    if (FOverflow || FWindow.Coverage() < minCoverage) return std::nullopt;
    const double covered = FWindow.Covered;
    const auto signalActive = [inverted](double coveredPart, double lineActive) {
        return inverted ? coveredPart - lineActive : lineActive;
    };
    const double activeTotal = signalActive(covered, FWindow.Active);
    // The window's ends: an edge before it (all should be active) or after it (all quiet).
    const double noEdgeCost = std::min(covered - activeTotal, activeTotal);

    double bestCost = noEdgeCost, bestAt = 0;
    bool found = false;
    for (std::size_t i = 0; i < FCount; ++i) {
        const TChange &change = FChanges[i];
        if (change.LineRises == inverted) continue; // the signal falls here
        const double activeBefore = signalActive(change.CoveredBefore, change.ActiveBefore);
        const double quietAfter = (covered - change.CoveredBefore) - (activeTotal - activeBefore);
        const double cost = activeBefore + quietAfter;
        // On a tie the later rise wins: a pulse stays up, a spike ahead of it does not.
        if (cost <= bestCost && (found || cost <= noEdgeCost - minMarginMs)) {
            bestCost = cost;
            bestAt = change.AtMs;
            found = true;
        }
    }
    if (!found) return std::nullopt;
    return bestAt - (FWindow.Start + FWindow.End) / 2;
}
