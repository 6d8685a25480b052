// Every station's time code accumulated across minutes through its frame layout: frames too weak
// to decode one by one name their time together, across the station's midnight, a change of
// summer time and JJY's call-sign minutes, and never a wrong one.

#include "StationEvidence.h"
#include "CodeEvidence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

using namespace std::chrono;

std::int64_t Utc(sys_days day, minutes timeOfDay) {
    return sys_seconds(day + timeOfDay).time_since_epoch().count();
}

struct TWeakFrame {
    TStationEvidence::TSoftFrame Soft;
    TStationFrame Symbols; // the misread bits as symbols, for a decoder that wants every one
};

// The frame giving the minute that starts at utc, every bit read with this confidence (3 nats
// at 1) and each one misread with this probability. Where the frame sends something else than
// a symbol (JJY's call sign in Morse), the reading is clear and says another year.
TWeakFrame WeakFrame(const TStationTable &table, std::int64_t utc, float confidence, double misread,
                     std::mt19937 &random) {
    std::uniform_real_distribution<double> unit(0, 1);
    const TStationTime time = StationTimeAt(table, utc);
    const TStationFrame sent = EncodeStationFrame(table, time);
    TStationTime wrongYear = time;
    wrongYear.Year += 1;
    const TStationFrame decoy = EncodeStationFrame(
        table, StationTimeAt(table, UtcOfStationTime(table, wrongYear) - 15 * 60));
    TWeakFrame frame;
    for (std::size_t s = 0; s < kFrameSeconds; ++s) {
        frame.Symbols.Symbol[s] = sent.Symbol[s];
        const bool skipped = sent.Symbol[s] < 0;
        const int symbol = skipped ? decoy.Symbol[s] : sent.Symbol[s];
        if (symbol < 0) continue;
        const TSymbolShape &shape = table.Symbols[static_cast<std::size_t>(symbol)];
        if (shape.Marker) continue;
        std::array<int, 2> bits = {shape.A, shape.B};
        for (std::size_t c = 0; c < 2; ++c) {
            if (bits[c] < 0) continue;
            if (!skipped && unit(random) < misread) bits[c] ^= 1;
            const float nats = (skipped ? 1.0f : confidence) * 3;
            frame.Soft.Llr[c][s] = bits[c] ? nats : -nats;
        }
        if (!skipped)
            frame.Symbols.Symbol[s] = static_cast<std::int8_t>(SymbolFor(table, bits[0], bits[1]));
    }
    return frame;
}

struct TRun {
    const char *Name;
    TStationId Station;
    std::int64_t FirstUtc; // the minute the first frame gives
    int Minutes;
    float Confidence;
    double Misread;
    int DecidedAtLeast; // minutes whose time was named (every one of them right)
};

TEST(StationEvidence, WeakFramesNameTheirTimeTogetherAndNeverAWrongOne) {
    const sys_days march3{2026y / March / 3d};
    const TRun runs[] = {
        {"one bit in twelve misread", TStationId::Msf, Utc(march3, 9h), 60, 0.4f, 0.08, 40},
        {"one bit in twelve misread", TStationId::Wwvb, Utc(march3, 9h), 60, 0.4f, 0.08, 40},
        {"one bit in twelve misread", TStationId::Jjy40, Utc(march3, 9h), 60, 0.4f, 0.08, 40},
        {"one bit in twelve misread", TStationId::Dcf77, Utc(march3, 9h), 60, 0.4f, 0.08, 40},
        // BST ends at 01:00 UTC on 25 October 2026: MSF's local time steps back an hour.
        {"across the autumn change of zone", TStationId::Msf,
         Utc(sys_days{2026y / October / 25d}, 0h + 20min), 90, 0.4f, 0.08, 40},
        // The day of the year and the year begin anew at UTC midnight.
        {"across the new year", TStationId::Wwvb,
         Utc(sys_days{2026y / December / 31d}, 23h + 30min), 60, 0.4f, 0.08, 30},
        // JST midnight is 15:00 UTC; minutes 15 and 45 send the call sign in place of the year.
        {"across midnight and the call sign", TStationId::Jjy60, Utc(march3, 14h + 10min), 90, 0.4f,
         0.08, 50},
        {"a coin for every bit", TStationId::Msf, Utc(march3, 9h), 60, 1.0f, 0.5, 0},
        {"a coin for every bit", TStationId::Wwvb, Utc(march3, 9h), 60, 1.0f, 0.5, 0},
        {"a coin for every bit", TStationId::Jjy40, Utc(march3, 9h), 60, 1.0f, 0.5, 0},
    };
    for (const TRun &r : runs) {
        const TStationTable &table = StationTable(r.Station);
        const std::string name = std::string(table.Name) + ", " + r.Name;
        std::mt19937 random(3);
        TStationEvidence evidence(table);
        int decided = 0, singleDecodes = 0;
        for (int k = 0; k < r.Minutes; ++k) {
            const std::int64_t utc = r.FirstUtc + 60 * k;
            const TWeakFrame frame = WeakFrame(table, utc, r.Confidence, r.Misread, random);
            singleDecodes += DecodeStationFrame(table, frame.Symbols, 2026) ? 1 : 0;
            evidence.Add(60 * k, frame.Soft);
            if (const std::optional<std::int64_t> named = evidence.Decide(2026)) {
                ++decided;
                EXPECT_EQ(*named, utc) << name << " minute " << k;
            }
        }
        EXPECT_GE(decided, r.DecidedAtLeast) << name;
        std::printf("%s: %d of %d named, %d decoded alone\n", name.c_str(), decided, r.Minutes,
                    singleDecodes);
        if (r.Misread < 0.5) {
            EXPECT_LT(singleDecodes, r.Minutes / 2) << name;
        }
    }
}

TEST(StationEvidence, NothingFromOneFrameOrAfterClear) {
    for (TStationId id : {TStationId::Msf, TStationId::Wwvb, TStationId::Jjy40}) {
        const TStationTable &table = StationTable(id);
        std::mt19937 random(1);
        TStationEvidence evidence(table);
        const std::int64_t utc = Utc(sys_days{2026y / March / 3d}, 9h);
        evidence.Add(0, WeakFrame(table, utc, 1, 0, random).Soft);
        EXPECT_FALSE(evidence.Decide(2026)) << table.Name;
        // Six clear frames: MSF sends its summer-time flag in one bit, and the zone must lead too.
        for (int k = 1; k < 6; ++k)
            evidence.Add(60 * k, WeakFrame(table, utc + 60 * k, 1, 0, random).Soft);
        EXPECT_EQ(evidence.Decide(2026), utc + 300) << table.Name;
        evidence.Clear();
        evidence.Add(360, WeakFrame(table, utc + 360, 1, 0, random).Soft);
        EXPECT_FALSE(evidence.Decide(2026)) << table.Name;
    }
}

} // namespace

namespace {

// DCF77's own accumulated code (TCodeEvidence) and the one driven by DCF77's station table name
// the same minutes from the same weak frames: the layout-driven reader is the same reader.
TEST(StationEvidence, DrivenByDcf77sTableItNamesWhatDcf77sOwnCodeNames) {
    const TStationTable &table = StationTable(TStationId::Dcf77);
    const std::int64_t starts[] = {Utc(sys_days{2026y / March / 3d}, 22h + 40min),
                                   Utc(sys_days{2026y / October / 25d}, 0h + 20min),
                                   Utc(sys_days{2026y / December / 31d}, 22h + 30min)};
    for (const std::int64_t start : starts) {
        for (const double misread : {0.04, 0.1, 0.2}) {
            std::mt19937 random(11);
            TStationEvidence layoutDriven(table);
            TCodeEvidence dcf77Own;
            int named = 0;
            for (int k = 0; k < 90; ++k) {
                // The frame sent in this minute announces the next one.
                const TWeakFrame frame = WeakFrame(table, start + 60 * k, 0.4f, misread, random);
                TReadFrame bits;
                for (int bit = 0; bit < kCodeBits; ++bit) {
                    const float llr = frame.Soft.Llr[0][static_cast<std::size_t>(bit)];
                    bits.Bit[bit] = llr > 0 ? 1 : 0;
                    bits.Confidence[bit] = std::fabs(llr) / 3;
                }
                layoutDriven.Add(60 * k, frame.Soft);
                dcf77Own.Add(60 * k, bits);
                const std::optional<TDecodedMinute> own = dcf77Own.Decide(2026);
                const std::optional<std::int64_t> got = layoutDriven.Decide(2026);
                const std::string at = "start " + std::to_string(start) + ", misread " +
                                       std::to_string(misread) + ", minute " + std::to_string(k);
                // DCF77's own code may name the right instant in the zone of the frames before a
                // change of zone; the layout-driven one wants the zone the station sends then.
                if (own && own->Civil.SummerTime != StationTimeAt(table, own->Utc).SummerTime) {
                    EXPECT_FALSE(got) << at;
                    continue;
                }
                ASSERT_EQ(got.has_value(), own.has_value()) << at;
                if (own) {
                    EXPECT_EQ(*got, own->Utc) << at;
                    ++named;
                }
            }
            if (misread < 0.2) {
                EXPECT_GT(named, 0) << "start " << start << ", misread " << misread;
            }
        }
    }
}

} // namespace
