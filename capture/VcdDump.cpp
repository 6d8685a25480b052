#include "VcdDump.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <unordered_map>

namespace {

// Hands out the blank-separated words of the dump with the number of the line each stands on,
// reading no line beyond kMaxVcdLineLength and no input beyond kMaxVcdInputBytes.
class TWordReader {
public:
    explicit TWordReader(std::istream &in) : FIn(in) {}

    // False at the end of the input, or at a fault (Problem()).
    bool Next(std::string &word) {
        for (;;) {
            while (FPos < FText.size() && IsBlank(FText[FPos]))
                ++FPos;
            if (FPos < FText.size()) break;
            if (!ReadLine()) return false;
        }
        const std::size_t from = FPos;
        while (FPos < FText.size() && !IsBlank(FText[FPos]))
            ++FPos;
        word.assign(FText, from, FPos - from);
        return true;
    }
    std::size_t Line() const { return FLine; }
    // Why the words ended before the input did.
    const std::optional<TReplayError> &Problem() const { return FProblem; }
    // The line read last is the input's end without a line feed: half a line, where a dump
    // stopped mid-write or a copy cut short ends.
    bool OnUnendedLastLine() const { return FIn.eof(); }

private:
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v'; }

    // Leaves the line in FText, or FText empty where there is none.
    bool ReadLine() {
        FText.clear();
        FPos = 0;
        if (FProblem || FIn.eof()) return false;
        // One more than the limit, so that a line of exactly the limit fits with its terminator.
        FText.resize(kMaxVcdLineLength + 1);
        FIn.getline(FText.data(), static_cast<std::streamsize>(FText.size()));
        const auto read = static_cast<std::size_t>(FIn.gcount());
        if (FIn.bad()) FProblem = TReplayError{0, "cannot read the input"};
        // The end, with nothing before it.
        if (FProblem || (FIn.fail() && FIn.eof() && read == 0)) return Dropped();
        FBytes += read;
        ++FLine;
        if (FIn.fail() && !FIn.eof() && read == kMaxVcdLineLength)
            FProblem = TReplayError{FLine, "longer than " + std::to_string(kMaxVcdLineLength) +
                                               " characters: not a line of a value-change dump"};
        else if (FBytes > kMaxVcdInputBytes)
            FProblem = TReplayError{FLine, "the dump goes on past " +
                                               std::to_string(kMaxVcdInputBytes >> 20) +
                                               " MiB: too large for a receiver's recording"};
        if (FProblem) return Dropped();
        // The line feed is counted but not stored, unless the input ended without one.
        FText.resize(FIn.eof() ? read : read - 1);
        return true;
    }
    bool Dropped() {
        FText.clear();
        return false;
    }

    std::istream &FIn;
    std::string FText;
    std::size_t FPos = 0, FLine = 0;
    std::uint64_t FBytes = 0;
    std::optional<TReplayError> FProblem;
};

// One declared variable; several may share an identifier and so its changes.
struct TVcdVariable {
    std::string Name, Id;
    int Width = 1;
};

struct TTimeUnit {
    std::string_view Name;
    double Ms;
};
constexpr TTimeUnit kTimeUnits[] = {{"s", 1e3},   {"ms", 1},    {"us", 1e-3},
                                    {"ns", 1e-6}, {"ps", 1e-9}, {"fs", 1e-12}};

bool ParseUnsigned(std::string_view text, std::uint64_t &value) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc{} && ptr == text.data() + text.size();
}

// "1 us", "1us", "10 ns", ...: the milliseconds of one unit of the dump's times.
std::optional<double> ParseTimescale(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    std::uint64_t factor = 0;
    if (!ParseUnsigned(text.substr(0, digits), factor) ||
        (factor != 1 && factor != 10 && factor != 100))
        return std::nullopt;
    for (const TTimeUnit &unit : kTimeUnits)
        if (text.substr(digits) == unit.Name) return static_cast<double>(factor) * unit.Ms;
    return std::nullopt;
}

class TVcdParser {
public:
    explicit TVcdParser(std::istream &in) : FWords(in) {}

    std::optional<TReplayError> Parse() {
        if (auto error = ReadHeader()) return error;
        std::optional<TReplayError> error = ReadChanges();
        // A recording stopped mid-write, or a download cut short, ends in half a line: what came
        // before it is a dump all the same.
        if (error && error->Line != 0 && FWords.OnUnendedLastLine()) error->CutOff = true;
        return error;
    }

    std::optional<TReplayError> Sample(const TVcdOptions &options, TVcdSteps &steps);

private:
    TReplayError Fault(std::string what) const { return {FWords.Line(), std::move(what)}; }

    // The reader's own fault where there is one, else this one at the current line.
    TReplayError EndFault(std::string what) const {
        return FWords.Problem() ? *FWords.Problem() : Fault(std::move(what));
    }

    // The words of a $keyword ... $end section, without the $end; a $comment's are skipped.
    std::optional<TReplayError> ReadSection(const std::string &keyword,
                                            std::vector<std::string> &words) {
        words.clear();
        const bool keep = keyword != "$comment";
        std::size_t length = 0;
        std::string word;
        while (FWords.Next(word)) {
            if (word == "$end") return std::nullopt;
            length += word.size() + 1;
            if (length > kMaxVcdSectionLength)
                return Fault(keyword + " runs past " + std::to_string(kMaxVcdSectionLength) +
                             " characters without its $end");
            if (keep) words.push_back(word);
        }
        return EndFault("the dump ends inside " + keyword + " (no $end)");
    }

    std::optional<TReplayError> ReadHeader() {
        std::string word;
        std::vector<std::string> words;
        while (FWords.Next(word)) {
            if (word == "$enddefinitions") {
                if (auto error = ReadSection(word, words)) return error;
                if (FUnitMs <= 0) return Fault("the header has no $timescale");
                return std::nullopt;
            }
            if (word.empty() || word[0] != '$')
                return Fault("\"" + word + "\" in the header, where a $keyword belongs");
            if (auto error = ReadSection(word, words)) return error;
            if (word == "$timescale") {
                std::string joined;
                for (const std::string &w : words)
                    joined += w;
                const std::optional<double> unit = ParseTimescale(joined);
                if (!unit)
                    return Fault("$timescale \"" + joined +
                                 "\" is not 1, 10 or 100 of s, ms, us, ns, ps or fs");
                FUnitMs = *unit;
            } else if (word == "$var") {
                if (auto error = Declare(words)) return error;
            }
            // $date, $version, $comment, $scope and the like say nothing about the levels.
        }
        return EndFault("the dump ends before $enddefinitions");
    }

    // $var wire 1 ! DATA $end
    std::optional<TReplayError> Declare(const std::vector<std::string> &words) {
        if (words.size() < 4) return Fault("$var needs a type, a width, an identifier and a name");
        std::uint64_t width = 0;
        if (!ParseUnsigned(words[1], width) || width == 0 ||
            width > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return Fault("$var width \"" + words[1] + "\" is not a positive number");
        FVariables.push_back({words[3], words[2], static_cast<int>(width)});
        FChanges.try_emplace(words[2]);
        return std::nullopt;
    }

    std::optional<TReplayError> ReadChanges() {
        std::string word, id;
        std::vector<std::string> words;
        while (FWords.Next(word)) {
            const char kind = word[0];
            if (kind == '#') {
                std::uint64_t time = 0;
                if (!ParseUnsigned(std::string_view(word).substr(1), time))
                    return Fault("time \"" + word + "\" is not a number");
                if (FHaveTime && time < FTime)
                    return Fault("time " + word + " lies before the time #" +
                                 std::to_string(FTime) + " ahead of it");
                FTime = time;
                FHaveTime = true;
            } else if (word == "$comment") {
                if (auto error = ReadSection(word, words)) return error;
            } else if (kind == '$') {
                // $dumpvars, $dumpall, $dumpon, $dumpoff and their $end frame ordinary changes.
            } else if (kind == '0' || kind == '1' || kind == 'x' || kind == 'X' || kind == 'z' ||
                       kind == 'Z') {
                if (auto error = Change(word.substr(1), kind == '1', 1)) return error;
            } else if (kind == 'b' || kind == 'B' || kind == 'r' || kind == 'R') {
                if (!FWords.Next(id))
                    return EndFault("value \"" + word + "\" without an identifier after it");
                // A vector's last digit is its lowest bit, the level of a one-bit channel.
                const bool level = (kind == 'b' || kind == 'B') && word.back() == '1';
                if (auto error = Change(id, level, kind == 'b' || kind == 'B' ? 1 : 0))
                    return error;
            } else {
                return Fault("\"" + word + "\" is neither a time (#N) nor a value change");
            }
        }
        return FWords.Problem();
    }

    std::optional<TReplayError> Change(const std::string &id, bool level, int kept) {
        const auto found = FChanges.find(id);
        if (found == FChanges.end())
            return Fault("value change for \"" + id + "\", which no $var declares");
        if (kept == 0) return std::nullopt;
        std::vector<TVcdLevelChange> &changes = found->second;
        if (!changes.empty() && changes.back().Time == FTime)
            changes.back().Level = level;
        else if (changes.empty() || changes.back().Level != level)
            changes.push_back({FTime, level});
        return std::nullopt;
    }

    bool Toggles(const TVcdVariable &variable) const {
        return variable.Width == 1 && FChanges.at(variable.Id).size() > 1;
    }

    std::optional<TReplayError> Choose(const TVcdOptions &options,
                                       const TVcdVariable *&chosen) const;

    TWordReader FWords;
    double FUnitMs = 0;
    std::uint64_t FTime = 0;
    bool FHaveTime = false;
    std::vector<TVcdVariable> FVariables;
    std::unordered_map<std::string, std::vector<TVcdLevelChange>> FChanges;
};

std::string Names(const std::vector<TVcdVariable> &variables, bool onlyToggling,
                  const std::unordered_map<std::string, std::vector<TVcdLevelChange>> &changes) {
    std::string names;
    for (const TVcdVariable &v : variables) {
        if (onlyToggling && (v.Width != 1 || changes.at(v.Id).size() < 2)) continue;
        if (!names.empty()) names += ", ";
        names += v.Name;
    }
    return names.empty() ? "none" : names;
}

std::optional<TReplayError> TVcdParser::Choose(const TVcdOptions &options,
                                               const TVcdVariable *&chosen) const {
    chosen = nullptr;
    if (!options.Channel.empty()) {
        for (const TVcdVariable &v : FVariables)
            if (v.Name == options.Channel) chosen = &v;
        if (!chosen)
            return TReplayError{0, "no channel named " + options.Channel + " in the dump (it has " +
                                       Names(FVariables, false, FChanges) + ")"};
        if (chosen->Width != 1)
            return TReplayError{0, "channel " + chosen->Name + " is " +
                                       std::to_string(chosen->Width) +
                                       " bits wide; the receiver's output is a single bit"};
        if (FChanges.at(chosen->Id).empty())
            return TReplayError{0, "channel " + chosen->Name + " is never given a level"};
        return std::nullopt;
    }
    int toggling = 0;
    for (const TVcdVariable &v : FVariables) {
        if (!Toggles(v) || (chosen && v.Id == chosen->Id)) continue;
        ++toggling;
        chosen = &v;
    }
    if (toggling == 0)
        return TReplayError{0, "no single-bit channel changes its level in the dump (it has " +
                                   Names(FVariables, false, FChanges) + ")"};
    if (toggling > 1)
        return TReplayError{0, "more than one channel changes its level (" +
                                   Names(FVariables, true, FChanges) +
                                   "); name the receiver's with --channel"};
    return std::nullopt;
}

std::optional<TReplayError> TVcdParser::Sample(const TVcdOptions &options, TVcdSteps &steps) {
    const TVcdVariable *chosen = nullptr;
    if (auto error = Choose(options, chosen)) return error;
    if (static_cast<double>(FTime) * FUnitMs > std::numeric_limits<std::uint32_t>::max())
        return TReplayError{0, "the dump runs past 4294967295 ms, beyond the tick count"};
    steps.Start(chosen->Name, std::move(FChanges.at(chosen->Id)), FUnitMs, FTime, options.StepMs);
    return std::nullopt;
}

} // namespace

void TVcdSteps::Start(std::string channel, std::vector<TVcdLevelChange> changes, double unitMs,
                      std::uint64_t endTime, double stepMs) {
    FChannel = std::move(channel);
    FChanges = std::move(changes);
    FUnitMs = unitMs;
    FStepMs = stepMs;
    const double firstMs = static_cast<double>(FChanges.front().Time) * unitMs;
    FNextK = static_cast<std::int64_t>(std::ceil(firstMs / stepMs));
    FLastK = static_cast<std::int64_t>(std::floor(static_cast<double>(endTime) * unitMs / stepMs));
    FNextChange = 0;
    FLevel = false;
}

bool TVcdSteps::Next(TCaptureStep &step) {
    if (FNextK > FLastK) return false;
    const double atMs = static_cast<double>(FNextK++) * FStepMs;
    while (FNextChange < FChanges.size() &&
           static_cast<double>(FChanges[FNextChange].Time) * FUnitMs <= atMs)
        FLevel = FChanges[FNextChange++].Level;
    step = {static_cast<std::uint32_t>(std::llround(atMs)),
            static_cast<std::uint8_t>(FLevel ? LineCTS : 0)};
    return true;
}

bool LooksLikeVcd(std::istream &in) {
    return in.peek() == '$';
}

std::optional<TReplayError> ReadVcdSteps(std::istream &in, const TVcdOptions &options,
                                         TVcdSteps &steps) {
    if (!(options.StepMs >= kMinVcdStepMs && options.StepMs <= kMaxVcdStepMs))
        return TReplayError{0, "the sampling step must lie from 1 to 1000 ms"};
    TVcdParser parser(in);
    std::optional<TReplayError> error = parser.Parse();
    if (error && !error->CutOff) return error;
    if (auto sampling = parser.Sample(options, steps)) {
        if (!error) return sampling;
        error->CutOff = false; // too little before the cut to replay
        return error;
    }
    return error;
}
