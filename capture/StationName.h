#pragma once

// A station named on a command line (--station) or in a capture's note, as every program takes
// it: the names of the station tables, in any case ("WWVB" is wwvb). A name that is none of them
// is told with the station nearest to it, as a misspelt option is told with the nearest option.

#include "StationTable.h"

#include <optional>
#include <string>
#include <string_view>

struct TStationNameResult {
    std::optional<TStationId> Station;
    // What is wrong with the name, when Station is empty:
    //   no station "wwv" (did you mean wwvb?): dcf77, msf, wwvb, jjy40 or jjy60
    std::string Error;
};

TStationNameResult ParseStationName(std::string_view name);

// "dcf77, msf, wwvb, jjy40 or jjy60", from the tables.
std::string StationNamesText();
