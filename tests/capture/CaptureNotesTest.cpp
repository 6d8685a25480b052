// A station as the programs take it by name, and the notes at the top of a capture.

#include "CaptureNotes.h"
#include "StationName.h"

#include <gtest/gtest.h>

namespace {

TEST(StationName, EveryTableByNameInAnyCaseAndAMisspeltOneWithTheNearest) {
    struct TCase {
        const char *Given;
        std::optional<TStationId> Station;
        const char *Error;
    };
    const char *const all = ": dcf77, msf, wwvb, jjy40 or jjy60";
    const TCase cases[] = {
        {"dcf77", TStationId::Dcf77, ""},
        {"msf", TStationId::Msf, ""},
        {"wwvb", TStationId::Wwvb, ""},
        {"jjy40", TStationId::Jjy40, ""},
        {"jjy60", TStationId::Jjy60, ""},
        // As the stations call themselves.
        {"WWVB", TStationId::Wwvb, ""},
        {"DCF77", TStationId::Dcf77, ""},
        {"JJY60", TStationId::Jjy60, ""},
        {"wwv", std::nullopt, "no station \"wwv\" (did you mean wwvb?)"},
        {"dcf-77", std::nullopt, "no station \"dcf-77\" (did you mean dcf77?)"},
        {"mfs", std::nullopt, "no station \"mfs\" (did you mean msf?)"},
        {"WWBV", std::nullopt, "no station \"WWBV\" (did you mean wwvb?)"},
        // JJY is sent on two carriers: the name alone is either.
        {"jjy", std::nullopt, "no station \"jjy\" (did you mean jjy40 or jjy60?)"},
        {"jjy6o", std::nullopt, "no station \"jjy6o\" (did you mean jjy60?)"},
        {"gps", std::nullopt, "no station \"gps\""},
        {"", std::nullopt, "no station named"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Given);
        const TStationNameResult result = ParseStationName(c.Given);
        EXPECT_EQ(result.Station, c.Station);
        EXPECT_EQ(result.Error, c.Station ? std::string() : c.Error + std::string(all));
    }
}

TEST(CaptureNotes, ANoteIsAKeyAndAValueAndProseIsNone) {
    struct TCase {
        const char *Line;
        const char *Key, *Value; // nullptr: no note
    };
    const TCase cases[] = {
        {"# station: wwvb", "station", "wwvb"},
        {"  #station:WWVB \r", "station", "WWVB"},
        {"#\tport:  /dev/ttyUSB0", "port", "/dev/ttyUSB0"},
        {"# dcf77-capture 1.0.0", nullptr, nullptr},
        {"# receiver module on /dev/ttyUSB0: attic", nullptr, nullptr},
        {"# Station: wwvb", nullptr, nullptr},
        {"# station wwvb", nullptr, nullptr},
        {"1000 0", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Line);
        const std::optional<TCaptureNote> note = ParseCaptureNote(c.Line);
        ASSERT_EQ(note.has_value(), c.Key != nullptr);
        if (!note) continue;
        EXPECT_EQ(note->Key, c.Key);
        EXPECT_EQ(note->Value, c.Value);
    }
    EXPECT_EQ(CaptureNoteLine(kStationNoteKey, "msf"), "# station: msf");
}

TEST(CaptureNotes, TheStationNoteNamesOneStationOrSaysWhatIsWrong) {
    TCaptureNotes notes;
    EXPECT_EQ(notes.Take("# dcf77-capture 1.0.0", 1), std::nullopt);
    EXPECT_EQ(notes.Take("# port: COM1", 2), std::nullopt);
    EXPECT_EQ(notes.Station, std::nullopt);
    EXPECT_EQ(notes.Take("# station: msf", 3), std::nullopt);
    EXPECT_EQ(notes.Take("# station: MSF", 4), std::nullopt); // the same again
    EXPECT_EQ(notes.Station, TStationId::Msf);
    EXPECT_EQ(notes.StationLine, 3u);
    EXPECT_EQ(notes.Take("# station: wwvb", 5),
              "the capture's station note says wwvb, but line 3 said msf: one capture holds one "
              "station's signal");
    EXPECT_EQ(TCaptureNotes().Take("# station: msg", 1),
              "the capture's station note: no station \"msg\" (did you mean msf?): dcf77, msf, "
              "wwvb, jjy40 or jjy60");
}

TEST(CaptureNotes, GivenStationWinsOverTheNoteWhichWinsOverDcf77) {
    TCaptureNotes wwvb;
    wwvb.Take("# station: wwvb", 2);
    struct TCase {
        std::optional<TStationId> Given;
        const TCaptureNotes &Notes;
        TStationId Station;
        const char *Clash;
    };
    const TCaptureNotes none;
    const TCase cases[] = {
        {std::nullopt, none, TStationId::Dcf77, ""},
        {std::nullopt, wwvb, TStationId::Wwvb, ""},
        {TStationId::Wwvb, wwvb, TStationId::Wwvb, ""},
        {TStationId::Msf, none, TStationId::Msf, ""},
        {TStationId::Msf, wwvb, TStationId::Msf,
         "the capture's note (line 2) says it holds wwvb; it is read as msf, as --station asks"},
    };
    for (const TCase &c : cases) {
        const TStationChoice choice = ChooseStation(c.Given, c.Notes);
        EXPECT_EQ(choice.Station, c.Station);
        EXPECT_EQ(choice.Clash(), c.Clash);
    }
}

} // namespace
