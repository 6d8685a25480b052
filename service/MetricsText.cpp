#include "MetricsText.h"

#include "QualityBand.h"

#include <array>
#include <charconv>

namespace {

// The shortest text that reads back as the same number, as the format's readers parse it.
std::string Number(double value) {
    std::array<char, 32> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

void Family(std::string &out, const char *name, const char *type, const char *help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

void Sample(std::string &out, const std::string &name, const std::string &value) {
    out += name + " " + value + "\n";
}

struct TStateLabel {
    TLockState State;
    const char *Label;
};
constexpr TStateLabel kStateLabels[] = {
    {TLockState::Searching, "searching"},
    {TLockState::SecondLocked, "second_locked"},
    {TLockState::TimeLocked, "locked"},
    {TLockState::Holdover, "holdover"},
};

void PulseLengths(std::string &out, const TReceptionFigures &reception) {
    Family(out, "dcf77_pulse_length_seconds", "histogram",
           "Lengths of the receiver's pulses since the start, in bins of the station's width: "
           "DCF77's 0.1 s for a 0 bit and 0.2 s for a 1 bit, each station's symbols at theirs.");
    const TPulseHistogram &all = reception.AllPulses;
    std::uint64_t below = 0;
    for (int bin = 0; bin < kHistogramBins; ++bin) {
        below += all.Bins[static_cast<std::size_t>(bin)];
        Sample(out,
               "dcf77_pulse_length_seconds_bucket{le=\"" + Number((bin + 1) * all.BinMs / 1000.0) +
                   "\"}",
               std::to_string(below));
    }
    Sample(out, "dcf77_pulse_length_seconds_bucket{le=\"+Inf\"}", std::to_string(all.Total()));
    Sample(out, "dcf77_pulse_length_seconds_sum", Number(reception.AllPulsesMs / 1000));
    Sample(out, "dcf77_pulse_length_seconds_count", std::to_string(all.Total()));
}

// A label's value as the format quotes it. An error text is the system's and may hold any
// bytes: those outside printable ASCII become '?', as a reader wants UTF-8 there.
std::string LabelValue(const std::string &text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out += std::string("\\") + c;
        else if (c == '\n')
            out += "\\n";
        else
            out += (c >= ' ' && c <= '~') ? c : '?';
    }
    return out;
}

} // namespace

std::string MetricsText(const TServiceStatus &status, std::int64_t nowPosixSeconds) {
    const TReceptionFigures &reception = status.Reception;
    std::string out;
    Family(out, "dcf77_up", "gauge", "1 while dcf77d runs, 0 in the file it leaves once stopped.");
    Sample(out, "dcf77_up", status.Stopped ? "0" : "1");
    // An info metric, as the format's convention has it: the station as labels on a constant 1,
    // so that the figures' names stay the same for every station and a query that wants the
    // station joins it on.
    const TStationTable &station = StationTable(status.Station);
    Family(
        out, "dcf77_station_info", "gauge",
        "The station whose signal the time lock reads (--station), by name and title; always 1.");
    Sample(out,
           "dcf77_station_info{station=\"" + LabelValue(std::string(station.Name)) + "\",title=\"" +
               LabelValue(std::string(station.Title)) + "\"}",
           "1");
    Family(out, "dcf77_last_update_timestamp_seconds", "gauge",
           "When this file was written, in seconds since 1970 (once a minute while running).");
    Sample(out, "dcf77_last_update_timestamp_seconds", std::to_string(nowPosixSeconds));
    Family(out, "dcf77_last_error", "gauge",
           "1 with the latest problem of the port or a sink as its label, 0 while there is none.");
    Sample(out, "dcf77_last_error{error=\"" + LabelValue(status.LastError) + "\"}",
           status.LastError.empty() ? "0" : "1");
    Family(out, "dcf77_lock_state", "gauge",
           "The time lock's state: 1 for the state it is in, 0 for the others (all 0 once "
           "stopped).");
    for (const TStateLabel &label : kStateLabels)
        Sample(out, std::string("dcf77_lock_state{state=\"") + label.Label + "\"}",
               !status.Stopped && status.State == label.State ? "1" : "0");
    Family(out, "dcf77_signal_quality", "gauge",
           "Share of the last five minutes' pulses the time lock could read, 0 to 1: from 0.9 "
           "excellent, from 0.6 usable, from 0.3 the lock is carrying the time, below too weak; "
           "absent once stopped.");
    if (!status.Stopped) Sample(out, "dcf77_signal_quality", Number(status.Quality));
    Family(out, "dcf77_signal_quality_band", "gauge",
           "The band the signal quality lies in: 1 for its band, 0 for the others (all 0 once "
           "stopped).");
    const TQualityBand &band = QualityBandOf(status.Quality);
    for (const TQualityBand &each : QualityBands())
        Sample(out, "dcf77_signal_quality_band{band=\"" + std::string(each.Label) + "\"}",
               !status.Stopped && &each == &band ? "1" : "0");
    Family(out, "dcf77_clock_offset_seconds", "gauge",
           "The computer's clock less the received time, the receiver's delay taken off; given "
           "only while the time is held.");
    if (reception.Time && !status.Stopped)
        Sample(out, "dcf77_clock_offset_seconds", Number(reception.Time->ClockOffsetMs / 1000));
    Family(out, "dcf77_samples_sent_total", "counter",
           "Samples that reached a time service's reader.");
    Sample(out, "dcf77_samples_sent_total", std::to_string(status.SamplesSent));
    Family(out, "dcf77_lock_frames_total", "counter",
           "Minute frames the time lock vouched for (one a minute while it has the time).");
    Sample(out, "dcf77_lock_frames_total", std::to_string(reception.LockMinutesTotal));
    PulseLengths(out, reception);
    return out;
}
