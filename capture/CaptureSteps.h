#pragma once

// A capture read one step at a time, as a source of steps: for a player that hands them on in
// real time (dcf77d --replay), so that a long capture costs the memory of one line.

#include "CaptureFormat.h"

#include <iosfwd>
#include <optional>
#include <string>

class TCaptureSteps : public TStepSource {
public:
    explicit TCaptureSteps(std::istream &in) : FIn(in) {}
    // False at the end, and at the first malformed line or step, which Error() then names.
    bool Next(TCaptureStep &step) override;
    const std::optional<TReplayError> &Error() const { return FError; }
    // The notes above the first step (a station note that names no station is an Error()); whole
    // once the first step has been taken.
    const TCaptureNotes &Notes() const { return FNotes; }

private:
    std::istream &FIn;
    std::string FText;
    std::size_t FLine = 0;
    bool FFirst = true;
    std::uint32_t FLastTick = 0;
    std::optional<TReplayError> FError;
    TCaptureNotes FNotes;
};
