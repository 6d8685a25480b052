#pragma once

// A capture's notes: comment lines before its first step of the form "# KEY: VALUE", which
// dcf77-capture writes at the top of every capture (the program, the port, the station) and the
// replays read back. Of them only the station is read, as the station a replay's time lock reads
// unless told another; a capture without one (made before captures carried it) is DCF77's. A
// comment after the first step is a comment only, whatever it says.
//
//   # dcf77-capture 1.0.0
//   # port: /dev/ttyUSB0
//   # station: wwvb
//   1000 0

#include "StationTable.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

constexpr std::string_view kStationNoteKey = "station";

// "# station: wwvb" (without a line feed).
std::string CaptureNoteLine(std::string_view key, std::string_view value);

struct TCaptureNote {
    std::string_view Key, Value; // the value without the blanks around it
};

// The note a line holds, or nothing: a "#", blanks, a key of lower-case letters, digits and '-',
// a colon right after it and the value. A comment of prose ("# attic, CTS") is no note.
std::optional<TCaptureNote> ParseCaptureNote(std::string_view line);

// The notes of a capture as its lines before the first step are read.
class TCaptureNotes {
public:
    // Takes one line that came before the first step (a step line, a blank or a prose comment
    // is passed over). Returns what is wrong with a station note: a name that is no station (with
    // the nearest one), or a second one naming another station than the first.
    std::optional<std::string> Take(std::string_view line, std::size_t lineNumber);

    // The station the notes name, and the line that named it (1-based).
    std::optional<TStationId> Station;
    std::size_t StationLine = 0;
};

// The station a replay's time lock reads, and where that came from: the command line's
// --station, else the capture's note, else DCF77's. A --station that is not the note's is
// told.
struct TStationChoice {
    TStationId Station = TStationId::Dcf77;
    std::optional<TStationId> Noted; // what the capture's note says, if it says
    std::size_t NoteLine = 0;
    bool Given = false; // --station
    // "the capture's note (line 2) says it holds wwvb; it is read as msf, as --station asks": empty
    // unless --station and the note differ.
    std::string Clash() const;
};

TStationChoice ChooseStation(std::optional<TStationId> given, const TCaptureNotes &notes);
