#include "CaptureSteps.h"

#include <istream>

bool TCaptureSteps::Next(TCaptureStep &step) {
    if (FError) return false;
    for (TCaptureLineRead read; (read = ReadCaptureLine(FIn, FText)) != TCaptureLineRead::End;) {
        ++FLine;
        if (read == TCaptureLineRead::TooLong) {
            FError = TReplayError{FLine, kCaptureLineTooLong};
            return false;
        }
        const TCaptureLine line = ParseCaptureLine(FText);
        if (line.Kind == TCaptureLineKind::Malformed) {
            FError = TReplayError{FLine, std::string(line.Error)};
            return false;
        }
        if (line.Kind != TCaptureLineKind::Step) {
            if (FFirst)
                if (std::optional<std::string> error = FNotes.Take(FText, FLine)) {
                    FError = TReplayError{FLine, std::move(*error)};
                    return false;
                }
            continue;
        }
        if (std::string error =
                FFirst ? std::string() : CaptureStepError(FLastTick, line.Step.Tick);
            !error.empty()) {
            FError = TReplayError{FLine, std::move(error)};
            return false;
        }
        FFirst = false;
        FLastTick = line.Step.Tick;
        step = line.Step;
        return true;
    }
    if (FIn.bad()) FError = TReplayError{0, "cannot read the input"};
    return false;
}
