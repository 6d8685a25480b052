#include "EdgeStepFit.h"

#include <algorithm>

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
                                  FWindow.Active + segment.ActiveWithin(from, changeMs),
                                  FWindow.Active + segment.LevelFrom * (changeMs - from)};
        }
    }
    FWindow.Add(segment);
}

std::optional<double> TEdgeStepFit::Edge(bool inverted, double minCoverage, double minMarginMs,
                                         double quietLevel, double pulseLevel) const {
    if (FOverflow || FWindow.Coverage() < minCoverage) return std::nullopt;
    const double covered = FWindow.Covered;
    const auto signalActive = [inverted](double coveredPart, double lineActive) {
        return inverted ? coveredPart - lineActive : lineActive;
    };
    // The squared error of a step from the quiet to the pulse level at a split, less a constant:
    // the signal's active time before it less the middle level's share of the time before it.
    const double middle = (quietLevel + pulseLevel) / 2;
    const auto cost = [middle](double activeBefore, double coveredBefore) {
        return activeBefore - middle * coveredBefore;
    };
    // The window's ends: an edge after it (all quiet) or before it (all active).
    const double noEdgeCost = std::min(0.0, cost(signalActive(covered, FWindow.Active), covered));
    // A clean receiver's margin in disagreeing time, in the cost's scale.
    const double margin = minMarginMs * (pulseLevel - quietLevel) / 2;

    double bestCost = noEdgeCost, bestAt = 0;
    bool found = false;
    for (std::size_t i = 0; i < FCount; ++i) {
        const TChange &change = FChanges[i];
        if (change.LineRises == inverted) continue; // the signal falls here
        const double at =
            cost(signalActive(change.CoveredBefore, change.ActiveBefore), change.CoveredBefore);
        // On a tie the later rise wins: a pulse stays up, a spike ahead of it does not.
        if (at <= bestCost && (found || at <= noEdgeCost - margin)) {
            bestCost = at;
            bestAt = change.AtMs;
            found = true;
        }
    }
    if (!found) return std::nullopt;
    return bestAt - (FWindow.Start + FWindow.End) / 2;
}

double TEdgeStepFit::SignalActiveUpTo(double t, bool inverted) const {
    // Before the first change the line holds the level it leaves; between changes it holds.
    double lineActive = 0, from = FWindow.Start;
    bool level = FCount > 0 ? !FChanges[0].LineRises : FWindow.Active > FWindow.Covered / 2;
    for (std::size_t i = 0; i < FCount && FChanges[i].AtMs <= t; ++i) {
        lineActive = FChanges[i].StepActiveBefore;
        from = FChanges[i].AtMs;
        level = FChanges[i].LineRises;
    }
    lineActive += level ? t - from : 0;
    return inverted ? (t - FWindow.Start) - lineActive : lineActive;
}

double TEdgeStepFit::AreaEdge(double aroundOffsetMs, double halfWidthMs, bool inverted,
                              double quietLevel, double pulseLevel) const {
    const double middle = (FWindow.Start + FWindow.End) / 2;
    const double a = std::max(FWindow.Start, middle + aroundOffsetMs - halfWidthMs);
    const double b = std::min(FWindow.End, middle + aroundOffsetMs + halfWidthMs);
    if (b <= a || pulseLevel <= quietLevel) return aroundOffsetMs;
    const double active = SignalActiveUpTo(b, inverted) - SignalActiveUpTo(a, inverted);
    const double edge = (pulseLevel * b - quietLevel * a - active) / (pulseLevel - quietLevel);
    return std::clamp(edge, a, b) - middle;
}
