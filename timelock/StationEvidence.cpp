#include "StationEvidence.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using namespace std::chrono;

// The lead, in nats, that every part's best candidate needs over its runner-up: several clear
// frames, or many weak ones (as DCF77's accumulated code wants).
constexpr double kLeadNats = 16;
// A frame whose summer-time flag says the other zone this clearly lies before a change of zone.
constexpr double kClearZoneNats = 2;

// What a place of a layout sends, so that two layouts can be compared place by place.
struct TRole {
    enum TKind : std::uint8_t { Nothing, Marker, Fixed, Field, Parity, Flag } Kind = Nothing;
    int A = 0, B = 0;
    bool operator==(const TRole &) const = default;
};
using TRoles = std::array<std::array<TRole, kFrameSeconds>, 2>;

TRole &RoleAt(TRoles &roles, TBitPlace p) {
    return roles[static_cast<std::size_t>(p.Channel)][static_cast<std::size_t>(p.Second)];
}

TRoles RolesOf(const TFrameLayout &layout) {
    TRoles roles{};
    for (int second : layout.MarkerSeconds)
        RoleAt(roles, {second, TChannel::A}) = {TRole::Marker, 0, 0};
    for (const TFixedBit &fixed : layout.Fixed)
        RoleAt(roles, fixed.Place) = {TRole::Fixed, fixed.Value, 0};
    for (const TFrameField &field : layout.Fields)
        for (const TWeightedBit &bit : field.Bits)
            RoleAt(roles, bit.Place) = {TRole::Field, static_cast<int>(field.Kind), bit.Weight};
    for (std::size_t i = 0; i < layout.Parities.size(); ++i)
        RoleAt(roles, layout.Parities[i].ParityBit) = {TRole::Parity, static_cast<int>(i), 0};
    for (const TFlagBit &flag : layout.Flags)
        RoleAt(roles, flag.Place) = {TRole::Flag, static_cast<int>(flag.Kind), 0};
    // A skipped second sends something else altogether.
    for (int second : layout.SkippedSeconds)
        for (auto &channel : roles)
            channel[static_cast<std::size_t>(second)] = {};
    return roles;
}

bool IsTimeOfDay(TFieldKind kind) {
    return kind == TFieldKind::Minute || kind == TFieldKind::Hour;
}

bool IsDate(TFieldKind kind) {
    switch (kind) {
    case TFieldKind::DayOfMonth:
    case TFieldKind::DayOfYear:
    case TFieldKind::Month:
    case TFieldKind::YearOfCentury:
    case TFieldKind::WeekdayMonday1:
    case TFieldKind::WeekdaySunday0: return true;
    default: return false;
    }
}

// A parity over the fields that pass this test (and fixed bits), with at least one such field
// bit among those it covers.
template <typename TPredicate>
bool ParityOver(const TParityCheck &parity, const TRoles &roles, TPredicate fieldKind) {
    bool anyField = false;
    for (TBitPlace place : parity.Covered) {
        const TRole &role =
            roles[static_cast<std::size_t>(place.Channel)][static_cast<std::size_t>(place.Second)];
        if (role.Kind == TRole::Fixed) continue;
        if (role.Kind != TRole::Field || !fieldKind(static_cast<TFieldKind>(role.A))) return false;
        anyField = true;
    }
    return anyField;
}

std::uint8_t ParityBitOf(const TParityCheck &parity, const TFrameBits &bits) {
    int ones = 0;
    for (TBitPlace place : parity.Covered)
        ones += bits.At(place);
    return static_cast<std::uint8_t>((ones + (parity.Even ? 0 : 1)) % 2);
}

double Signed(std::uint8_t bit, double llr) {
    return bit ? llr : -llr;
}

void WriteFixed(const TFrameLayout &layout, TFrameBits &bits) {
    for (const TFixedBit &fixed : layout.Fixed)
        bits.At(fixed.Place) = fixed.Value;
}

} // namespace

TStationEvidence::TStationEvidence(const TStationTable &table) : FTable(table) {
    const TFrameLayout &usual = table.Frame;
    const TRoles roles = RolesOf(usual);

    // The minute of the day: its fields and the parities over them alone.
    std::array<const TParityCheck *, 4> dayParity{};
    std::size_t dayParities = 0;
    for (const TFrameField &field : usual.Fields)
        if (IsTimeOfDay(field.Kind))
            for (const TWeightedBit &bit : field.Bits)
                if (FDayPlaces < kMaxDayPlaces) FDayPlace[FDayPlaces++] = bit.Place;
    for (const TParityCheck &parity : usual.Parities) {
        if (ParityOver(parity, roles, IsTimeOfDay) && dayParities < dayParity.size() &&
            FDayPlaces < kMaxDayPlaces) {
            dayParity[dayParities++] = &parity;
            FDayPlace[FDayPlaces++] = parity.ParityBit;
        }
        if (ParityOver(parity, roles, IsDate) && FDateParities < FDateParity.size())
            FDateParity[FDateParities++] = &parity;
    }
    for (int w = 0; w < kMinutesPerDay; ++w) {
        TFrameBits bits;
        WriteFixed(usual, bits);
        for (const TFrameField &field : usual.Fields) {
            if (field.Kind == TFieldKind::Minute) WriteFieldBits(field, w % 60, bits);
            if (field.Kind == TFieldKind::Hour) WriteFieldBits(field, w / 60, bits);
        }
        for (std::size_t i = 0; i < dayParities; ++i)
            bits.At(dayParity[i]->ParityBit) = ParityBitOf(*dayParity[i], bits);
        for (std::size_t k = 0; k < FDayPlaces; ++k)
            FDaySign[static_cast<std::size_t>(w)][k] = bits.At(FDayPlace[k]) ? 1 : -1;
    }

    for (const TFrameField &field : usual.Fields)
        if (IsDate(field.Kind) && FDateFields < kMaxDateFields) FDateField[FDateFields++] = &field;

    const std::array<const TFrameLayout *, 2> layouts = {&table.Frame, &table.CallSignFrame};
    for (std::size_t l = 0; l < layouts.size(); ++l) {
        const TRoles other = RolesOf(*layouts[l]);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t s = 0; s < kFrameSeconds; ++s)
                FSameRole[l][c][s] = roles[c][s].Kind != TRole::Nothing &&
                                     roles[c][s].Kind != TRole::Marker &&
                                     roles[c][s] == other[c][s];
    }
    FHasZone = table.Scale.SummerExtraMinutes != 0 &&
               std::any_of(usual.Flags.begin(), usual.Flags.end(),
                           [](const TFlagBit &flag) { return flag.Kind == TFlagKind::SummerTime; });
}

void TStationEvidence::Add(std::int64_t seq, const TSoftFrame &frame) {
    TFrameEvidence &slot = FFrames[static_cast<std::size_t>(FNext)];
    slot.Seq = seq;
    slot.Soft = frame;
    FNext = (FNext + 1) % kFrames;
    if (FCount < kFrames) ++FCount;
}

const TStationEvidence::TFrameEvidence &TStationEvidence::Frame(int age) const {
    return FFrames[static_cast<std::size_t>((FNext - 1 - age + 2 * kFrames) % kFrames)];
}

int TStationEvidence::MinutesBefore(int age) const {
    // A minute lasts 60 seconds, 61 with a leap second.
    return static_cast<int>((Frame(0).Seq - Frame(age).Seq + 30) / 60);
}

double TStationEvidence::ZoneOf(int age) const {
    const TSoftFrame &soft = Frame(age).Soft;
    double zone = 0;
    for (const TFlagBit &flag : FTable.Frame.Flags) {
        const double llr = soft.Llr[static_cast<std::size_t>(flag.Place.Channel)]
                                   [static_cast<std::size_t>(flag.Place.Second)];
        if (flag.Kind == TFlagKind::SummerTime) zone += llr;
        if (flag.Kind == TFlagKind::StandardTime) zone -= llr;
    }
    return zone;
}

double TStationEvidence::DateParityScore(const TSums &sums, const TFrameBits &bits) const {
    double score = 0;
    for (std::size_t i = 0; i < FDateParities; ++i)
        score += Signed(ParityBitOf(*FDateParity[i], bits), sums.At(FDateParity[i]->ParityBit));
    return score;
}

TStationEvidence::TBest TStationEvidence::BestOfField(const TSums &sums, const TFrameField &field,
                                                      const TFrameBits *others) const {
    TBest best;
    double bestScore = -INFINITY, second = -INFINITY;
    const TFieldRange range = FieldRange(field.Kind);
    for (int value = range.Min; value <= range.Max; ++value) {
        TFrameBits bits = others ? *others : TFrameBits{};
        for (const TWeightedBit &bit : field.Bits)
            bits.At(bit.Place) = 0;
        WriteFieldBits(field, value, bits);
        double score = 0;
        for (const TWeightedBit &bit : field.Bits)
            score += Signed(bits.At(bit.Place), sums.At(bit.Place));
        // With the other fields at their best, the parities this value makes.
        if (others) score += DateParityScore(sums, bits);
        if (score > bestScore) {
            second = bestScore;
            bestScore = score;
            best.Value = value;
        } else if (score > second) {
            second = score;
        }
    }
    best.Lead = bestScore - second;
    return best;
}

// The frames since the latest change of zone (or the oldest kept): the newest run of frames
// none of which clearly reads the other zone than the newest clear one.
TStationEvidence::TZoneRun TStationEvidence::ZoneRun() const {
    TZoneRun r;
    double newestClearZone = 0;
    for (int age = 0; age < FCount; ++age) {
        if (MinutesBefore(age) >= kFrames) break;
        if (FHasZone) {
            const double z = ZoneOf(age);
            if (std::fabs(z) >= kClearZoneNats) {
                if (newestClearZone == 0)
                    newestClearZone = z;
                else if ((z > 0) != (newestClearZone > 0))
                    break;
            }
            r.Zone += z;
        }
        ++r.Frames;
    }
    return r;
}

// The minute of the day: frame `age` gives the minute `MinutesBefore(age)` before. Believed when it
// leads every other by the margin.
std::optional<int> TStationEvidence::MinuteOfDay(int run) const {
    std::array<double, kMinutesPerDay> score{};
    for (int age = 0; age < run; ++age) {
        const TSoftFrame &soft = Frame(age).Soft;
        std::array<float, kMaxDayPlaces> llr{};
        for (std::size_t k = 0; k < FDayPlaces; ++k)
            llr[k] = soft.Llr[static_cast<std::size_t>(FDayPlace[k].Channel)]
                             [static_cast<std::size_t>(FDayPlace[k].Second)];
        const int before = MinutesBefore(age);
        for (int w = 0; w < kMinutesPerDay; ++w) {
            const auto &sign = FDaySign[static_cast<std::size_t>(
                ((w - before) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay)];
            double s = 0;
            for (std::size_t k = 0; k < FDayPlaces; ++k)
                s += sign[k] * llr[k];
            score[static_cast<std::size_t>(w)] += s;
        }
    }
    int now = 0;
    for (int w = 1; w < kMinutesPerDay; ++w)
        if (score[static_cast<std::size_t>(w)] > score[static_cast<std::size_t>(now)]) now = w;
    double runnerUp = -INFINITY;
    for (int w = 0; w < kMinutesPerDay; ++w)
        if (w != now) runnerUp = std::max(runnerUp, score[static_cast<std::size_t>(w)]);
    if (score[static_cast<std::size_t>(now)] - runnerUp < kLeadNats) return std::nullopt;
    return now;
}

std::optional<std::int64_t> TStationEvidence::Decide(int referenceYear) const {
    if (FCount < 2 || FDayPlaces == 0) return std::nullopt;

    const TZoneRun zoneRun = ZoneRun();
    const int run = zoneRun.Frames;
    const double zone = zoneRun.Zone;
    if (run < 2 || (FHasZone && std::fabs(zone) < kLeadNats)) return std::nullopt;
    const std::optional<int> minuteOfDay = MinuteOfDay(run);
    if (!minuteOfDay) return std::nullopt;
    const int now = *minuteOfDay;

    // The date: the frames since the latest midnight, each where its layout sends what the
    // usual one does.
    TSums sums;
    for (int age = 0; age < run && MinutesBefore(age) <= now; ++age) {
        const int minuteOfHour = (now - MinutesBefore(age)) % 60;
        const std::size_t layout =
            &LayoutForMinute(FTable, minuteOfHour) == &FTable.CallSignFrame ? 1 : 0;
        const TSoftFrame &soft = Frame(age).Soft;
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t s = 0; s < kFrameSeconds; ++s)
                if (FSameRole[layout][c][s]) sums.Llr[c][s] += soft.Llr[c][s];
    }
    for (const TFixedBit &fixed : FTable.Frame.Fixed)
        if (Signed(fixed.Value, sums.At(fixed.Place)) < 0) return std::nullopt;

    // Each field on its own first, then each again with the parities as the others' best values
    // and its own make them: a value one bit from the best also flips a parity.
    std::array<TBest, kMaxDateFields> first{};
    TFrameBits bestBits;
    WriteFixed(FTable.Frame, bestBits);
    for (std::size_t i = 0; i < FDateFields; ++i) {
        first[i] = BestOfField(sums, *FDateField[i], nullptr);
        WriteFieldBits(*FDateField[i], first[i].Value, bestBits);
    }
    std::array<int, kFieldKinds> value{};
    value.fill(-1);
    for (std::size_t i = 0; i < FDateFields; ++i) {
        const TBest best = BestOfField(sums, *FDateField[i], &bestBits);
        if (best.Value != first[i].Value || best.Lead < kLeadNats) return std::nullopt;
        value[static_cast<std::size_t>(FDateField[i]->Kind)] = best.Value;
    }
    if (DateParityScore(sums, bestBits) < 0) return std::nullopt;
    const auto field = [&value](TFieldKind kind) { return value[static_cast<std::size_t>(kind)]; };

    // The time those fields give, which must be what the station sends for it.
    TStationTime t;
    const int yearDigits = field(TFieldKind::YearOfCentury);
    t.Year = yearDigits >= 0 ? FullYearOf(yearDigits, referenceYear) : referenceYear;
    const year y{t.Year};
    if (field(TFieldKind::DayOfYear) >= 0) {
        const int dayOfYear = field(TFieldKind::DayOfYear);
        if (dayOfYear > (y.is_leap() ? 366 : 365)) return std::nullopt;
        const year_month_day date{sys_days{y / January / 1} + days{dayOfYear - 1}};
        t.Month = static_cast<int>(static_cast<unsigned>(date.month()));
        t.Day = static_cast<int>(static_cast<unsigned>(date.day()));
    } else {
        t.Month = field(TFieldKind::Month);
        t.Day = field(TFieldKind::DayOfMonth);
    }
    if (t.Month < 1 || t.Day < 1 ||
        !year_month_day{y, month{static_cast<unsigned>(t.Month)}, day{static_cast<unsigned>(t.Day)}}
             .ok())
        return std::nullopt;
    t.Hour = now / 60;
    t.Minute = now % 60;
    t.SummerTime = FHasZone && zone > 0;
    const std::int64_t utc = UtcOfStationTime(FTable, t);
    const TStationTime sent = StationTimeAt(FTable, utc);
    if (sent.Year != t.Year || sent.Month != t.Month || sent.Day != t.Day || sent.Hour != t.Hour ||
        sent.Minute != t.Minute || (FHasZone && sent.SummerTime != t.SummerTime))
        return std::nullopt; // WWVB's daylight bits move no hour: only a zone sent must agree
    if (field(TFieldKind::WeekdayMonday1) >= 0 && field(TFieldKind::WeekdayMonday1) != sent.Weekday)
        return std::nullopt;
    if (field(TFieldKind::WeekdaySunday0) >= 0 &&
        field(TFieldKind::WeekdaySunday0) != sent.Weekday % 7)
        return std::nullopt;
    // The leap-year flag, where the station sends one, must not speak against the year.
    for (const TFlagBit &flag : FTable.Frame.Flags)
        if (flag.Kind == TFlagKind::LeapYear &&
            Signed(sent.LeapYear ? 1 : 0, sums.At(flag.Place)) < 0)
            return std::nullopt;
    return utc;
}
