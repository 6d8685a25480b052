#include "CodeEvidence.h"

#include <cmath>

namespace {

// A bit read with full confidence is wrong about once in twenty (e^-3): the soft value of a
// reading is its confidence times this, in nats.
constexpr double kNatsPerConfidence = 3;
// The lead, in nats, that every part's best candidate needs over its runner-up: several clear
// frames, or many weak ones.
constexpr double kLeadNats = 16;
// A frame whose zone bits say the other zone this clearly lies before a change of zone.
constexpr double kClearZoneNats = 2;

// Parity as +1 (odd: the parity bit is 1) or -1.
double ParitySign(const TCodeBits &bits, TParityGroup group) {
    int ones = 0;
    for (int bit = group.FirstBit; bit < group.ParityBit; ++bit)
        ones += bits[bit];
    return ones % 2 ? 1 : -1;
}

} // namespace

TCodeEvidence::TMinuteOfDayCode::TMinuteOfDayCode(const TCodeLayout &layout) {
    FirstBit = layout.Minute.FirstBit;
    Bits = layout.Parity[1].ParityBit - FirstBit + 1;
    for (int w = 0; w < kMinutesPerDay; ++w) {
        TCodeBits bits{};
        WriteField(bits, layout.Minute, w % 60);
        WriteField(bits, layout.Hour, w / 60);
        bits[layout.Parity[0].ParityBit] = ParitySign(bits, layout.Parity[0]) > 0 ? 1 : 0;
        bits[layout.Parity[1].ParityBit] = ParitySign(bits, layout.Parity[1]) > 0 ? 1 : 0;
        for (int k = 0; k < Bits && k < kMaxBits; ++k)
            Sign[w][k] = bits[FirstBit + k] ? 1 : -1;
    }
}

void TCodeEvidence::Add(std::int64_t seq, const TReadFrame &frame) {
    TFrameEvidence &slot = FFrames[static_cast<std::size_t>(FNext)];
    slot.Seq = seq;
    for (int bit = 0; bit < kCodeBits; ++bit)
        slot.Llr[bit] = static_cast<float>((frame.Bit[bit] ? 1 : -1) * frame.Confidence[bit] *
                                           kNatsPerConfidence);
    FNext = (FNext + 1) % kFrames;
    if (FCount < kFrames) ++FCount;
}

const TCodeEvidence::TFrameEvidence &TCodeEvidence::Frame(int age) const {
    return FFrames[static_cast<std::size_t>((FNext - 1 - age + 2 * kFrames) % kFrames)];
}

int TCodeEvidence::MinutesBefore(int age) const {
    // A minute lasts 60 seconds, 61 with a leap second.
    return static_cast<int>((Frame(0).Seq - Frame(age).Seq + 30) / 60);
}

TCodeEvidence::TBest TCodeEvidence::BestOfField(const std::array<double, kCodeBits> &sums,
                                                TCodeField field, int otherOnes) const {
    TBest best;
    double bestScore = -INFINITY, second = -INFINITY;
    const int parityBit = FLayout.Parity[2].ParityBit;
    for (int value = field.Min; value <= field.Max; ++value) {
        TCodeBits bits{};
        WriteField(bits, field, value);
        double score = 0;
        int ones = otherOnes;
        for (int k = 0; k < field.Bits; ++k) {
            score += (bits[field.FirstBit + k] ? 1 : -1) * sums[field.FirstBit + k];
            ones += bits[field.FirstBit + k];
        }
        // With the other fields at their best, the date's parity bit this value makes.
        if (otherOnes >= 0) score += (ones % 2 ? 1 : -1) * sums[parityBit];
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

std::optional<TDecodedMinute> TCodeEvidence::Decide(int referenceYear) const {
    const TMinuteOfDayCode &minuteCode = FMinuteCode;
    if (FCount < 2) return std::nullopt;
    const auto zoneOf = [this](int age) {
        const TFrameEvidence &f = Frame(age);
        return static_cast<double>(f.Llr[FLayout.SummerBit]) - f.Llr[FLayout.WinterBit];
    };

    // The frames since the latest change of zone (or the oldest kept): the newest run of frames
    // none of which clearly reads the other zone than the newest clear one.
    int run = 0;
    double zone = 0, newestClearZone = 0;
    for (int age = 0; age < FCount; ++age) {
        if (MinutesBefore(age) >= kFrames) break;
        const double z = zoneOf(age);
        if (std::fabs(z) >= kClearZoneNats) {
            if (newestClearZone == 0)
                newestClearZone = z;
            else if ((z > 0) != (newestClearZone > 0))
                break;
        }
        zone += z;
        ++run;
    }
    if (run < 2 || std::fabs(zone) < kLeadNats) return std::nullopt;

    // The minute of the day: frame `age` carries the minute `MinutesBefore(age)` before.
    std::array<double, kMinutesPerDay> score{};
    for (int age = 0; age < run; ++age) {
        const TFrameEvidence &f = Frame(age);
        const int before = MinutesBefore(age);
        for (int w = 0; w < kMinutesPerDay; ++w) {
            const auto &sign = minuteCode.Sign[static_cast<std::size_t>(
                ((w - before) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay)];
            double s = 0;
            for (int k = 0; k < minuteCode.Bits; ++k)
                s += sign[static_cast<std::size_t>(k)] * f.Llr[minuteCode.FirstBit + k];
            score[static_cast<std::size_t>(w)] += s;
        }
    }
    int now = 0;
    for (int w = 1; w < kMinutesPerDay; ++w)
        if (score[w] > score[now]) now = w;
    double runnerUp = -INFINITY;
    for (int w = 0; w < kMinutesPerDay; ++w)
        if (w != now) runnerUp = std::max(runnerUp, score[w]);
    if (score[now] - runnerUp < kLeadNats) return std::nullopt;

    // The date: the frames since the latest midnight, the fixed bits and the date's fields.
    std::array<double, kCodeBits> sums{};
    for (int age = 0; age < run && MinutesBefore(age) <= now; ++age)
        for (int bit = 0; bit < kCodeBits; ++bit)
            sums[bit] += Frame(age).Llr[bit];
    if (sums[FLayout.ZeroBit] > 0 || sums[FLayout.OneBit] < 0) return std::nullopt;
    // Each field on its own first, then each again with the date's parity bit as the others'
    // best values and its own make it: a value one bit from the best also flips the parity.
    const std::array<TCodeField, 4> fields = {FLayout.Day, FLayout.Weekday, FLayout.Month,
                                              FLayout.Year};
    std::array<TBest, 4> first{}, best{};
    std::array<int, 4> ones{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        first[i] = BestOfField(sums, fields[i], -1);
        TCodeBits bits{};
        WriteField(bits, fields[i], first[i].Value);
        for (int k = 0; k < fields[i].Bits; ++k)
            ones[i] += bits[fields[i].FirstBit + k];
    }
    const int allOnes = ones[0] + ones[1] + ones[2] + ones[3];
    for (std::size_t i = 0; i < fields.size(); ++i) {
        best[i] = BestOfField(sums, fields[i], allOnes - ones[i]);
        if (best[i].Value != first[i].Value || best[i].Lead < kLeadNats) return std::nullopt;
    }
    const TBest &day = best[0], &weekday = best[1], &month = best[2], &year = best[3];

    TReadFrame frame;
    TCodeBits &bits = frame.Bit;
    bits[FLayout.OneBit] = 1;
    bits[zone > 0 ? FLayout.SummerBit : FLayout.WinterBit] = 1;
    WriteField(bits, FLayout.Minute, now % 60);
    WriteField(bits, FLayout.Hour, now / 60);
    WriteField(bits, FLayout.Day, day.Value);
    WriteField(bits, FLayout.Weekday, weekday.Value);
    WriteField(bits, FLayout.Month, month.Value);
    WriteField(bits, FLayout.Year, year.Value);
    for (const TParityGroup &group : FLayout.Parity)
        bits[group.ParityBit] = ParitySign(bits, group) > 0 ? 1 : 0;
    // The date's parity bit must not speak against the fields.
    const TParityGroup &dateParity = FLayout.Parity[2];
    if ((bits[dateParity.ParityBit] ? 1 : -1) * sums[dateParity.ParityBit] < 0) return std::nullopt;
    frame.Confidence.fill(1);
    return DecodeFrame(frame, referenceYear, 1);
}
