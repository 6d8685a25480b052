#include "CaptureFormat.h"

#include <algorithm>

#include "Dcf77Decoder.h"

#include <charconv>
#include <istream>
#include <limits>
#include <ostream>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::size_t SkipBlanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    return pos;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

enum class TNumberRead { Ok, Missing, Negative, NotNumber, TooBig };

// Reads an unsigned decimal that runs up to a blank or the end of the line.
TNumberRead ReadNumber(std::string_view text, std::size_t &pos, std::uint64_t max,
                       std::uint64_t &value) {
    if (pos == text.size()) return TNumberRead::Missing;
    if (text[pos] == '-' && pos + 1 < text.size() && IsDigit(text[pos + 1]))
        return TNumberRead::Negative;
    std::size_t end = pos;
    while (end < text.size() && IsDigit(text[end]))
        ++end;
    if (end == pos || (end < text.size() && !IsBlank(text[end]))) return TNumberRead::NotNumber;
    const auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + end, value);
    pos = end;
    if (ec == std::errc::result_out_of_range || value > max) return TNumberRead::TooBig;
    return TNumberRead::Ok;
}

struct TNumberErrors {
    std::string_view missing, negative, notNumber, tooBig;
};

constexpr TNumberErrors kTickErrors = {"tick missing", "negative tick", "tick is not a number",
                                       "tick above 4294967295"};
constexpr TNumberErrors kMaskErrors = {"mask missing after the tick", "negative mask",
                                       "mask is not a number", "mask above 15"};

std::string_view ErrorText(TNumberRead read, const TNumberErrors &errors) {
    switch (read) {
    case TNumberRead::Missing: return errors.missing;
    case TNumberRead::Negative: return errors.negative;
    case TNumberRead::NotNumber: return errors.notNumber;
    case TNumberRead::TooBig: return errors.tooBig;
    default: return {};
    }
}

TCaptureLine Malformed(std::string_view error) {
    TCaptureLine line;
    line.Kind = TCaptureLineKind::Malformed;
    line.Error = error;
    return line;
}

void AppendNumber(std::string &out, std::uint64_t n) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void AppendJsonString(std::string &out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

// ,"name":
void AppendKey(std::string &out, std::string_view name) {
    out += ",\"";
    out += name;
    out += "\":";
}

void AppendField(std::string &out, std::string_view name, std::uint64_t n) {
    AppendKey(out, name);
    AppendNumber(out, n);
}

template <std::size_t Capacity>
void AppendField(std::string &out, std::string_view name, const TShortStr<Capacity> &text) {
    AppendKey(out, name);
    AppendJsonString(out, text.view());
}

void AppendTickStart(std::string &out, std::uint32_t tick) {
    out += "{\"tick\":";
    AppendNumber(out, tick);
}

void AppendTime(std::string &out, const TDcf77TimeRec &time) {
    out += "{\"MinuteOk\":";
    AppendNumber(out, time.MinuteOk);
    AppendField(out, "HourOk", time.HourOk);
    AppendField(out, "DateOk", time.DateOk);
    AppendField(out, "AllOk", time.AllOk);
    AppendField(out, "Minute", time.Minute);
    AppendField(out, "MinuteStr", time.MinuteStr);
    AppendField(out, "Hour", time.Hour);
    AppendField(out, "HourStr", time.HourStr);
    AppendField(out, "Second", time.Second);
    AppendField(out, "SecondStr", time.SecondStr);
    AppendField(out, "Day", time.Day);
    AppendField(out, "DayStr", time.DayStr);
    AppendField(out, "DayOfWeek", time.DayOfWeek);
    AppendField(out, "DayOfWeekStr", time.DayOfWeekStr);
    AppendField(out, "Month", time.Month);
    AppendField(out, "MonthStr", time.MonthStr);
    AppendField(out, "MonthName", time.MonthName);
    AppendField(out, "Year", time.Year);
    AppendField(out, "YearStr", time.YearStr);
    out += '}';
}

// The lines of the step being replayed: all four reads of a step see the same mask.
struct TStepLines : TModemLineReader {
    std::uint8_t Mask = 0;
    bool CTS() override { return (Mask & LineCTS) != 0; }
    bool DSR() override { return (Mask & LineDSR) != 0; }
    bool Carrier() override { return (Mask & LineDCD) != 0; }
    bool Ring() override { return (Mask & LineRI) != 0; }
};

void WriteOut(std::ostream &out, std::string &buffer, bool flush) {
    if (buffer.empty()) return;
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    buffer.clear();
    if (flush) out.flush();
}

} // namespace

static_assert(kMaxCaptureLineLength == 1024, "the message names the limit");
const char *const kCaptureLineTooLong = "longer than 1024 characters: not a capture of \"<tick> "
                                        "<mask>\" lines";

TCaptureLineRead ReadCaptureLine(std::istream &in, std::string &text) {
    // One more than the limit, so that a line of exactly the limit fits with its terminator.
    char line[kMaxCaptureLineLength + 1];
    in.getline(line, sizeof line);
    const auto read = static_cast<std::size_t>(in.gcount());
    if (in.bad()) return TCaptureLineRead::End;
    if (in.fail()) {
        // Filled up without a line feed: too long. Nothing at all before the end: the end.
        if (!in.eof() && read == sizeof line - 1) return TCaptureLineRead::TooLong;
        return TCaptureLineRead::End;
    }
    // The line feed is counted but not stored, unless the input ended without one.
    text.assign(line, in.eof() ? read : read - 1);
    return TCaptureLineRead::Line;
}

std::string CaptureStepError(std::uint32_t previous, std::uint32_t tick) {
    const std::uint32_t forward = tick - previous; // modulo 2^32: a wrap runs forward
    if (forward <= kMaxCaptureStepMs) return {};
    const std::string from = " from the previous step's " + std::to_string(previous);
    if (forward > 0x80000000u)
        return "tick " + std::to_string(tick) + " goes back " + std::to_string(0u - forward) +
               " ms" + from + ": a capture's tick only runs forward (two captures joined? " +
               "replay each on its own)";
    return "tick " + std::to_string(tick) + " jumps " + std::to_string(forward) + " ms" + from +
           ": more than a day between two steps";
}

TCaptureLine ParseCaptureLine(std::string_view text) {
    std::size_t pos = SkipBlanks(text, 0);
    if (pos == text.size() || text[pos] == '#') return {};

    std::uint64_t tick = 0;
    const TNumberRead tickRead =
        ReadNumber(text, pos, std::numeric_limits<std::uint32_t>::max(), tick);
    if (tickRead != TNumberRead::Ok) return Malformed(ErrorText(tickRead, kTickErrors));

    pos = SkipBlanks(text, pos);
    std::uint64_t mask = 0;
    const TNumberRead maskRead = ReadNumber(text, pos, kMaxCaptureMask, mask);
    if (maskRead != TNumberRead::Ok) return Malformed(ErrorText(maskRead, kMaskErrors));

    if (SkipBlanks(text, pos) != text.size()) return Malformed("trailing text after the mask");
    TCaptureLine line;
    line.Kind = TCaptureLineKind::Step;
    line.Step = {static_cast<std::uint32_t>(tick), static_cast<std::uint8_t>(mask)};
    return line;
}

void AppendLinesJson(std::string &out, std::uint32_t tick, std::uint8_t lines) {
    AppendTickStart(out, tick);
    AppendField(out, "lines", lines);
    out += "}\n";
}

void AppendDataJson(std::string &out, std::uint32_t tick, const TDcf77Rec &data,
                    const TDcf77TimeRec &time) {
    AppendTickStart(out, tick);
    AppendField(out, "RestLevel", data.RestLevel);
    AppendField(out, "Status", data.Status);
    AppendField(out, "DataNbr", data.DataNbr);
    AppendKey(out, "Datas");
    out += '[';
    for (const TDcf77DataRec &entry : data.Datas) {
        if (&entry != &data.Datas.front()) out += ',';
        out += '[';
        AppendNumber(out, entry.PulseWidth);
        out += ',';
        AppendNumber(out, entry.Valid);
        out += ',';
        AppendNumber(out, entry.Value);
        out += ']';
    }
    out += ']';
    AppendKey(out, "Time");
    AppendTime(out, time);
    out += "}\n";
}

std::optional<int> TReplayTally::UsualYear() const {
    const auto most =
        std::max_element(AllOkYears.begin(), AllOkYears.end(),
                         [](const auto &a, const auto &b) { return a.second < b.second; });
    if (most == AllOkYears.end()) return std::nullopt;
    return most->first;
}

namespace {

// The decoder fed one step at a time, its events gathered as JSON lines.
class TDecoderReplay {
public:
    explicit TDecoderReplay(const TReplayOptions &options)
        : FTally(options.Tally), FFirstYear(options.FirstYear),
          FDecoder(FLines, {[this] { return FTick; }, [this] { return FFirstYear; }}) {
        Buffer.reserve(2 * kWriteAt);
        if (options.Lines)
            FDecoder.OnModemLines = [this](std::uint8_t mask) {
                AppendLinesJson(Buffer, FTick, mask);
            };
        FDecoder.OnData = [this](const TDcf77Rec &data) {
            const TDcf77TimeRec &time = FDecoder.Time();
            AppendDataJson(Buffer, FTick, data, time);
            if (FTally && data.Status == StatusComplete && time.AllOk)
                ++FTally->AllOkYears[time.Year];
        };
    }

    void Step(const TCaptureStep &step) {
        if (FTally) {
            if (FTally->Steps++ > 0)
                FTally->SpanMs += static_cast<std::uint32_t>(step.Tick - FTick);
        }
        FTick = step.Tick;
        FLines.Mask = step.Mask;
        FDecoder.TimerTick();
    }

    static constexpr std::size_t kWriteAt = 1 << 16;
    std::string Buffer;

private:
    TStepLines FLines;
    std::uint32_t FTick = 0;
    TReplayTally *FTally;
    int FFirstYear;
    TDcf77Decoder FDecoder;
};

} // namespace

std::optional<TReplayError> ReplayCapture(std::istream &in, std::ostream &out,
                                          const TReplayOptions &options) {
    TDecoderReplay replay(options);
    std::string text;
    std::size_t lineNumber = 0;
    bool first = true;
    std::uint32_t tick = 0; // the previous step's
    // The decoder is DCF77's whatever the notes say; what they say is told (a station note
    // that names no station is the time lock's concern, not this decoder's).
    TCaptureNotes notes;
    for (TCaptureLineRead read; (read = ReadCaptureLine(in, text)) != TCaptureLineRead::End;) {
        ++lineNumber;
        if (read == TCaptureLineRead::TooLong) {
            WriteOut(out, replay.Buffer, true);
            return TReplayError{lineNumber, kCaptureLineTooLong};
        }
        const TCaptureLine line = ParseCaptureLine(text);
        if (line.Kind == TCaptureLineKind::Malformed) {
            WriteOut(out, replay.Buffer, true);
            return TReplayError{lineNumber, std::string(line.Error)};
        }
        if (first && line.Kind == TCaptureLineKind::Skip) {
            notes.Take(text, lineNumber);
            if (options.Tally) options.Tally->Station = ChooseStation(std::nullopt, notes);
        }
        if (line.Kind == TCaptureLineKind::Step) {
            if (std::string error = first ? std::string() : CaptureStepError(tick, line.Step.Tick);
                !error.empty()) {
                WriteOut(out, replay.Buffer, true);
                return TReplayError{lineNumber, std::move(error)};
            }
            first = false;
            tick = line.Step.Tick;
            replay.Step(line.Step);
        }
        // Writing whenever the input has nothing more buffered keeps a live pipe, fed by a
        // capture as it runs, close behind; a file read ahead keeps the writes large.
        const bool inputIdle = in.rdbuf()->in_avail() <= 0;
        if (replay.Buffer.size() >= TDecoderReplay::kWriteAt || inputIdle)
            WriteOut(out, replay.Buffer, inputIdle);
    }
    WriteOut(out, replay.Buffer, true);
    if (in.bad()) return TReplayError{0, "cannot read the input"};
    return std::nullopt;
}

void ReplaySteps(TStepSource &steps, std::ostream &out, const TReplayOptions &options) {
    TDecoderReplay replay(options);
    for (TCaptureStep step; steps.Next(step);) {
        replay.Step(step);
        if (replay.Buffer.size() >= TDecoderReplay::kWriteAt) WriteOut(out, replay.Buffer, false);
    }
    WriteOut(out, replay.Buffer, true);
}
