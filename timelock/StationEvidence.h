#pragma once

// A station's time code accumulated across minutes, read through its frame layout alone. Each
// frame's soft bits (by second and channel) are kept for the latest frames; every candidate
// minute of the day gets the evidence of every kept frame at the places of the minute, the hour
// and their parities, the minute advancing by one a minute; the date's fields get that of the
// frames since the latest midnight, each frame counted only where its own layout sends what the
// station's usual layout sends there (JJY's call-sign minutes send no year); the summer-time flag
// that of the frames since its latest change. A part is believed only when its best candidate
// leads every other by a margin, and the whole only when it is a real date of the station's time
// scale with its weekday, fixed bits and parities not speaking against it.
//
// Adding a frame costs a copy of its soft bits; a decision is bounded by the frames kept and the
// candidates (1440 minutes of the day, each date field's values), and allocates nothing.

#include "StationFrame.h"
#include "StationTable.h"

#include <array>
#include <cstdint>
#include <optional>

class TStationEvidence {
public:
    explicit TStationEvidence(const TStationTable &table);

    // One frame's soft bits by channel (A, B) and second, in nats: > 0 where a 1 is likelier, 0
    // where nothing was read.
    struct TSoftFrame {
        std::array<std::array<float, kFrameSeconds>, 2> Llr{};
    };

    // The frame that ended at the second 0 counted seq (every frame of one count of seconds;
    // Clear when that count starts anew).
    void Add(std::int64_t seq, const TSoftFrame &frame);
    void Clear() { FCount = FNext = 0; }
    // The UTC minute the newest frame gives (as its fields would decode), when every part leads
    // by the margin.
    std::optional<std::int64_t> Decide(int referenceYear) const;

    static constexpr int kFrames = 40;
    static constexpr int kMinutesPerDay = 1440;

private:
    using TPlaceMask = std::array<std::array<bool, kFrameSeconds>, 2>;
    struct TSums {
        std::array<std::array<double, kFrameSeconds>, 2> Llr{};
        double At(TBitPlace p) const {
            return Llr[static_cast<std::size_t>(p.Channel)][static_cast<std::size_t>(p.Second)];
        }
    };
    struct TFrameEvidence {
        std::int64_t Seq = 0;
        TSoftFrame Soft;
    };
    struct TBest {
        int Value = -1;
        double Lead = 0;
    };
    static constexpr std::size_t kMaxDayPlaces = 24;
    static constexpr std::size_t kMaxDateFields = 6;

    const TFrameEvidence &Frame(int age) const; // 0: the newest
    int MinutesBefore(int age) const;
    double ZoneOf(int age) const;
    // The newest run of frames in one zone and the zone's evidence summed over it (> 0: summer).
    struct TZoneRun {
        int Frames = 0;
        double Zone = 0;
    };
    TZoneRun ZoneRun() const;
    std::optional<int> MinuteOfDay(int run) const;
    // The best value of a date field over the summed soft values and its lead over the
    // runner-up; with others (the bits of the other fields at their best), the date's parities
    // count too.
    TBest BestOfField(const TSums &sums, const TFrameField &field, const TFrameBits *others) const;
    double DateParityScore(const TSums &sums, const TFrameBits &bits) const;

    const TStationTable &FTable;
    // The places of the minute, the hour and their parities, and each one's sign (+1: a 1 is
    // sent) for every minute of the day.
    std::size_t FDayPlaces = 0;
    std::array<TBitPlace, kMaxDayPlaces> FDayPlace{};
    std::array<std::array<std::int8_t, kMaxDayPlaces>, kMinutesPerDay> FDaySign{};
    // The date's fields and the parities over them, in the usual layout.
    std::array<const TFrameField *, kMaxDateFields> FDateField{};
    std::size_t FDateFields = 0;
    std::array<const TParityCheck *, 4> FDateParity{};
    std::size_t FDateParities = 0;
    // Per layout (the usual one, the call-sign one): the places that send what the usual layout
    // sends there.
    std::array<TPlaceMask, 2> FSameRole{};
    bool FHasZone = false; // the frame's summer-time flag moves its time

    std::array<TFrameEvidence, kFrames> FFrames{};
    int FCount = 0, FNext = 0;
};
