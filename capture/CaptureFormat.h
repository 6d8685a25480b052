#pragma once

// Captures and replays: a capture holds one polling step per line, "<tick> <mask>", the tick
// count of the step and the modem lines that all four reads of the step return. A replay runs
// the capture through the decoder and writes each event as one line of JSON. dcf77-replay, the
// tests and the fuzzer all use these, so the format lives in one place.

#include "CaptureNotes.h"
#include "Dcf77Records.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>

struct TCaptureStep {
    std::uint32_t Tick = 0;
    std::uint8_t Mask = 0;
};

// What a capture line holds: a step, nothing (a blank line or a "#" comment), or a fault.
enum class TCaptureLineKind : std::uint8_t { Skip, Step, Malformed };

struct TCaptureLine {
    TCaptureLineKind Kind = TCaptureLineKind::Skip;
    TCaptureStep Step;
    std::string_view Error; // for Malformed: what is wrong, a text that lives for ever
};

constexpr std::uint8_t kMaxCaptureMask = LineCTS | LineDSR | LineDCD | LineRI;

// Parses one line without its line feed; a carriage return is taken as a blank.
TCaptureLine ParseCaptureLine(std::string_view text);

// A step needs 13 characters at most; the limit leaves room for comments, and keeps a file
// without line feeds from being read whole into memory before it is found wrong.
constexpr std::size_t kMaxCaptureLineLength = 1024;

enum class TCaptureLineRead : std::uint8_t { Line, End, TooLong };

// Reads the next line without its line feed into text. A longer line than the limit is not read
// on: TooLong, and the stream is left failed.
TCaptureLineRead ReadCaptureLine(std::istream &in, std::string &text);
extern const char *const kCaptureLineTooLong;

// A capture's steps are 5 ms apart on a tick count that only runs forward (wrapping from
// 4294967295 to 0). A step back, or one further on than a day, is no capture of one run: two
// joined, or a damaged file. Such a step stops a replay rather than being taken as a jump of
// nearly 2^32 ms, which would print a lost frame for every such line and push the time lock's
// axis out of a double's reach.
constexpr std::uint32_t kMaxCaptureStepMs = 24 * 60 * 60 * 1000;

// Empty when tick may follow previous, else what is wrong.
std::string CaptureStepError(std::uint32_t previous, std::uint32_t tick);

// The event lines, each ending with a line feed, appended to out.
// {"tick":T,"lines":mask}
void AppendLinesJson(std::string &out, std::uint32_t tick, std::uint8_t lines);
// {"tick":T,"RestLevel":r,"Status":s,"DataNbr":n,"Datas":[[PulseWidth,Valid,Value],...],
//  "Time":{every field of the time record under its own name}}
void AppendDataJson(std::string &out, std::uint32_t tick, const TDcf77Rec &data,
                    const TDcf77TimeRec &time);

// What a replay met, for the notes that guide its user: how long the signal ran, the years of
// the complete frames decoded whole (AllOk), and the minutes the time lock vouched for.
struct TReplayTally {
    std::size_t Steps = 0;
    double SpanMs = 0;                     // from the first step to the last
    std::map<int, std::size_t> AllOkYears; // year: frames
    std::size_t LockMinutes = 0;
    // The station the time lock read and where that came from; for the exact decoder, only
    // what the capture's note named (Noted).
    TStationChoice Station;
    // The year most of those frames gave, when there was one.
    std::optional<int> UsualYear() const;
};

struct TReplayOptions {
    int FirstYear = 2000;          // decoded years lie within the hundred years from this one
    bool Lines = false;            // also write the modem lines of every step
    TReplayTally *Tally = nullptr; // filled in when given
};

struct TReplayError {
    std::size_t Line = 0; // 1-based number of the offending line; 0 when no line is to blame
    std::string What;
    // A dump cut off in its last line: the steps it holds up to there are given all the same.
    bool CutOff = false;
};

// Runs every step of the capture through a fresh decoder, with the step's tick as the tick
// count and its mask on the lines, and writes the events to out in the order they are raised.
// Stops at the first malformed line; what was written before it is complete and flushed.
std::optional<TReplayError> ReplayCapture(std::istream &in, std::ostream &out,
                                          const TReplayOptions &options);

// Steps handed out one at a time, such as those sampled from a logic analyzer's dump.
class TStepSource {
public:
    virtual ~TStepSource() = default;
    // The next step; false once there are no more.
    virtual bool Next(TCaptureStep &step) = 0;
};

// The same replay for steps from such a source.
void ReplaySteps(TStepSource &steps, std::ostream &out, const TReplayOptions &options);
