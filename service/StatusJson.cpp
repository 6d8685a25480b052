#include "StatusJson.h"

#include "QualityBand.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace {

using TJson = nlohmann::ordered_json;

// To so many decimals; divided by a power of ten, the number prints as the decimals it keeps.
double Rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// The day hour by hour, oldest first; an hour the service did not run has no quality.
TJson HoursJson(const TReceptionFigures &figures) {
    TJson hours = TJson::array();
    for (const THourCounts &hour : figures.Hours) {
        const std::optional<double> quality = hour.MeanQuality();
        hours.push_back({{"start", UtcTimeText(hour.StartUnixS)},
                         {"lock_minutes", hour.LockMinutes},
                         {"quality", quality ? TJson(Rounded(*quality, 2)) : TJson(nullptr)}});
    }
    return hours;
}

TJson PulseLengthsJson(const TPulseHistogram &histogram) {
    return {{"minutes", kHistogramMinutes},
            {"bin_ms", histogram.BinMs},
            {"counts", histogram.Bins},
            {"longer", histogram.Longer}};
}

} // namespace

std::string StatusJson(const TServiceStatus &status, std::int64_t nowPosixSeconds) {
    const TReceptionFigures &reception = status.Reception;
    TJson out;
    out["state"] = status.Stopped ? "stopped" : LockStateName(status.State);
    const TStationTable &station = StationTable(status.Station);
    out["station"] = std::string(station.Name);
    out["station_title"] = std::string(station.Title);
    out["last_time"] = status.LastUtc ? TJson(UtcTimeText(*status.LastUtc)) : TJson(nullptr);
    out["quality"] = Rounded(status.Quality, 2);
    out["quality_band"] = QualityBandOf(status.Quality).Name;
    out["samples_sent"] = status.SamplesSent;
    out["last_error"] = status.LastError;
    out["hint"] = status.Hint;
    out["recording"] = status.Recording.empty() ? TJson(nullptr) : TJson(status.Recording);
    out["updated"] = UtcTimeText(nowPosixSeconds);
    out["clock_offset_ms"] = reception.Time && !status.Stopped
                                 ? TJson(Rounded(reception.Time->ClockOffsetMs, 1))
                                 : TJson(nullptr);
    out["hours"] = HoursJson(reception);
    out["pulse_lengths"] = PulseLengthsJson(reception.Histogram);
    // A port's or sink's error text is the system's and may hold any bytes: those that are not
    // UTF-8 are replaced rather than refused.
    return out.dump(-1, ' ', false, TJson::error_handler_t::replace) + "\n";
}
