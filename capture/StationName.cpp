#include "StationName.h"

#include "NearestOption.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

std::vector<std::string_view> StationNames() {
    std::vector<std::string_view> names;
    for (const TStationId id : kAllStations)
        names.push_back(StationTable(id).Name);
    return names;
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// The stations the name may have meant: every one it begins (JJY has two carriers, "jjy" means
// either), else the nearest by the options' own measure of nearness.
std::vector<std::string_view> Meant(const std::string &name) {
    std::vector<std::string_view> meant;
    if (name.size() >= 2)
        for (const std::string_view station : StationNames())
            if (station.starts_with(name)) meant.push_back(station);
    if (!meant.empty()) return meant;
    if (const std::optional<std::string> nearest = NearestOption(name, StationNames()))
        for (const std::string_view station : StationNames())
            if (station == *nearest) meant.push_back(station);
    return meant;
}

// "a", "a or b", "a, b or c"
std::string OneOf(const std::vector<std::string_view> &names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

} // namespace

std::string StationNamesText() {
    return OneOf(StationNames());
}

TStationNameResult ParseStationName(std::string_view name) {
    const std::string lowered = Lowered(name);
    if (const std::optional<TStationId> station = StationByName(lowered)) return {station, {}};
    if (name.empty()) return {std::nullopt, "no station named: " + StationNamesText()};
    std::string error = "no station \"" + std::string(name) + "\"";
    if (const std::vector<std::string_view> meant = Meant(lowered); !meant.empty())
        error += " (did you mean " + OneOf(meant) + "?)";
    return {std::nullopt, error + ": " + StationNamesText()};
}
