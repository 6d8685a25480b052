#include "CaptureNotes.h"

#include "StationName.h"

namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view Trimmed(std::string_view text) {
    const std::size_t from = text.find_first_not_of(kBlanks);
    if (from == std::string_view::npos) return {};
    return text.substr(from, text.find_last_not_of(kBlanks) - from + 1);
}

bool IsKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

} // namespace

std::string CaptureNoteLine(std::string_view key, std::string_view value) {
    return "# " + std::string(key) + ": " + std::string(value);
}

std::optional<TCaptureNote> ParseCaptureNote(std::string_view line) {
    line = Trimmed(line);
    if (!line.starts_with('#')) return std::nullopt;
    line = Trimmed(line.substr(1));
    std::size_t keyEnd = 0;
    while (keyEnd < line.size() && IsKeyCharacter(line[keyEnd]))
        ++keyEnd;
    if (keyEnd == 0 || keyEnd >= line.size() || line[keyEnd] != ':') return std::nullopt;
    return TCaptureNote{line.substr(0, keyEnd), Trimmed(line.substr(keyEnd + 1))};
}

std::optional<std::string> TCaptureNotes::Take(std::string_view line, std::size_t lineNumber) {
    const std::optional<TCaptureNote> note = ParseCaptureNote(line);
    if (!note || note->Key != kStationNoteKey) return std::nullopt;
    const TStationNameResult named = ParseStationName(note->Value);
    if (!named.Station) return "the capture's station note: " + named.Error;
    if (Station && *Station != *named.Station)
        return "the capture's station note says " + std::string(StationTable(*named.Station).Name) +
               ", but line " + std::to_string(StationLine) + " said " +
               std::string(StationTable(*Station).Name) +
               ": one capture holds one station's signal";
    if (!Station) {
        Station = named.Station;
        StationLine = lineNumber;
    }
    return std::nullopt;
}

std::string TStationChoice::Clash() const {
    if (!Given || !Noted || *Noted == Station) return {};
    const std::string noted(StationTable(*Noted).Name), read(StationTable(Station).Name);
    return "the capture's note (line " + std::to_string(NoteLine) + ") says it holds " + noted +
           "; it is read as " + read + ", as --station asks";
}

TStationChoice ChooseStation(std::optional<TStationId> given, const TCaptureNotes &notes) {
    TStationChoice choice;
    choice.Noted = notes.Station;
    choice.NoteLine = notes.StationLine;
    choice.Given = given.has_value();
    choice.Station = given.value_or(notes.Station.value_or(TStationId::Dcf77));
    return choice;
}
