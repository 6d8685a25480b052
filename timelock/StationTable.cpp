#include "StationTable.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

// The tables follow the stations' own published descriptions:
// - DCF77: PTB, "DCF77 time code" (ptb.de, the time code's bit assignment), as decoder/TimeCode.h.
// - MSF: NPL, "MSF 60 kHz Time and Date Code", TAF001v06, July 2007 (npl.co.uk).
// - WWVB: NIST Special Publication 250-67, "NIST Time and Frequency Radio Stations: WWV, WWVH,
//   and WWVB" (2005), and NIST's WWVB time code page (tf.nist.gov/stations/wwvbtimecode.htm).
// - JJY: NICT, "Transmission method of low frequency JJY" and its time code pages
//   (jjy.nict.go.jp/jjy/trans/, nict.go.jp/en/sts/jjy_signal.html).
// The leap seconds follow the same descriptions: PTB (A2 through the hour before; second 59 a 0
// and second 60 without a pulse); NPL (no announcement; the extra second, both bits 0, follows
// the DUT1 code at 16B, so 17A-59A move one second later); NIST SP 250-67 (bit 56 set from the
// start of the month until the leap second; the leap second is a marker, so three markers run
// 59, 60, 0); NICT, jjy.nict.go.jp/news/leaps.html (LS1 and LS2 both 1 from 09:00 JST, 00:00
// UTC, of the month's second day until the leap second; P0 moves from second 59 to 60 and 59
// becomes a 0).
// tests/timelock/StationTableTest.cpp holds every position against a table of its own written
// from the same descriptions.

namespace {

// Weights of a field sent on consecutive seconds from firstSecond.
std::vector<TWeightedBit> Consecutive(int firstSecond, std::initializer_list<int> weights,
                                      TChannel channel = TChannel::A) {
    std::vector<TWeightedBit> bits;
    int second = firstSecond;
    for (int weight : weights)
        bits.push_back({{second++, channel}, weight});
    return bits;
}

// Weights of a field whose seconds have gaps: {second, weight} pairs.
std::vector<TWeightedBit> At(std::initializer_list<std::pair<int, int>> places) {
    std::vector<TWeightedBit> bits;
    for (const auto &[second, weight] : places)
        bits.push_back({{second, TChannel::A}, weight});
    return bits;
}

std::vector<TBitPlace> Range(int first, int last, TChannel channel = TChannel::A) {
    std::vector<TBitPlace> places;
    for (int second = first; second <= last; ++second)
        places.push_back({second, channel});
    return places;
}

std::vector<TFixedBit> Zeros(std::initializer_list<int> seconds) {
    std::vector<TFixedBit> fixed;
    for (int second : seconds)
        fixed.push_back({{second, TChannel::A}, 0});
    return fixed;
}

TStationTable Dcf77Table() {
    TStationTable t;
    t.Id = TStationId::Dcf77;
    t.Name = "dcf77";
    t.Title = "DCF77 (77.5 kHz, Mainflingen, Germany)";
    t.CarrierHz = 77500;
    t.Carrier = TPulseCarrier::Reduced;
    t.Symbols = {{"0", false, 0, -1, {{0, 100}}},
                 {"1", false, 1, -1, {{0, 200}}},
                 {"minute mark (no pulse)", true, -1, -1, {}}};
    t.MarkerSymbol = 2;
    t.MinuteStart = TMinuteStart::AfterMissingPulse;
    t.Refers = TFrameRefers::NextMinute;
    t.Scale = {"CET/CEST", 60, 60, TSummerRule::European, 59, "CET", "CEST"};
    TFrameLayout &f = t.Frame;
    f.MarkerSeconds = {59};
    f.Fields = {{TFieldKind::Minute, Consecutive(21, {1, 2, 4, 8, 10, 20, 40})},
                {TFieldKind::Hour, Consecutive(29, {1, 2, 4, 8, 10, 20})},
                {TFieldKind::DayOfMonth, Consecutive(36, {1, 2, 4, 8, 10, 20})},
                {TFieldKind::WeekdayMonday1, Consecutive(42, {1, 2, 4})},
                {TFieldKind::Month, Consecutive(45, {1, 2, 4, 8, 10})},
                {TFieldKind::YearOfCentury, Consecutive(50, {1, 2, 4, 8, 10, 20, 40, 80})}};
    f.Fixed = {{{0, TChannel::A}, 0}, {{20, TChannel::A}, 1}};
    f.Parities = {{Range(21, 27), {28, TChannel::A}, true},
                  {Range(29, 34), {35, TChannel::A}, true},
                  {Range(36, 57), {58, TChannel::A}, true}};
    f.Flags = {{TFlagKind::CallBit, {15, TChannel::A}},
               {TFlagKind::ZoneChangeAhead, {16, TChannel::A}},
               {TFlagKind::SummerTime, {17, TChannel::A}},
               {TFlagKind::StandardTime, {18, TChannel::A}},
               {TFlagKind::LeapSecondAhead, {19, TChannel::A}}};
    f.Complements = {{TFlagKind::SummerTime, TFlagKind::StandardTime}};
    t.Leap = {TLeapNotice::HourBefore, 0, 59, 0};
    t.Source = "PTB: the DCF77 time code";
    return t;
}

TStationTable MsfTable() {
    TStationTable t;
    t.Id = TStationId::Msf;
    t.Name = "msf";
    t.Title = "MSF (60 kHz, Anthorn, United Kingdom)";
    t.CarrierHz = 60000;
    t.Carrier = TPulseCarrier::Reduced;
    // Every second starts with 100 ms off; A is sent in 100-200 ms, B in 200-300 ms, each 1 as
    // carrier off. A = 0 with B = 1 so gives two pulses.
    t.Symbols = {{"A0 B0", false, 0, 0, {{0, 100}}},
                 {"A1 B0", false, 1, 0, {{0, 200}}},
                 {"A1 B1", false, 1, 1, {{0, 300}}},
                 {"A0 B1", false, 0, 1, {{0, 100}, {200, 300}}},
                 {"minute marker", true, -1, -1, {{0, 500}}}};
    t.MarkerSymbol = 4;
    t.MinuteStart = TMinuteStart::LongMarker;
    t.Refers = TFrameRefers::NextMinute;
    // 53B is set during the 61 minutes before a change: in the frames announcing the minutes
    // from 60 minutes before the change up to the change.
    t.Scale = {"UK civil time (GMT/BST)", 0, 60, TSummerRule::European, 60, "GMT", "BST"};
    TFrameLayout &f = t.Frame;
    f.MarkerSeconds = {0};
    f.Fields = {
        {TFieldKind::YearOfCentury, Consecutive(17, {80, 40, 20, 10, 8, 4, 2, 1})},
        {TFieldKind::Month, Consecutive(25, {10, 8, 4, 2, 1})},
        {TFieldKind::DayOfMonth, Consecutive(30, {20, 10, 8, 4, 2, 1})},
        {TFieldKind::WeekdaySunday0, Consecutive(36, {4, 2, 1})},
        {TFieldKind::Hour, Consecutive(39, {20, 10, 8, 4, 2, 1})},
        {TFieldKind::Minute, Consecutive(45, {40, 20, 10, 8, 4, 2, 1})},
        {TFieldKind::Dut1PlusCount, Consecutive(1, {1, 1, 1, 1, 1, 1, 1, 1}, TChannel::B)},
        {TFieldKind::Dut1MinusCount, Consecutive(9, {1, 1, 1, 1, 1, 1, 1, 1}, TChannel::B)}};
    // 52A-59A: the minute identifier 01111110.
    for (int second = 52; second <= 59; ++second)
        f.Fixed.push_back({{second, TChannel::A},
                           static_cast<std::uint8_t>(second == 52 || second == 59 ? 0 : 1)});
    f.Parities = {{Range(17, 24), {54, TChannel::B}, false},
                  {Range(25, 35), {55, TChannel::B}, false},
                  {Range(36, 38), {56, TChannel::B}, false},
                  {Range(39, 51), {57, TChannel::B}, false}};
    f.Flags = {{TFlagKind::ZoneChangeAhead, {53, TChannel::B}},
               {TFlagKind::SummerTime, {58, TChannel::B}}};
    t.Leap = {TLeapNotice::None, 0, 17, 0};
    t.Source = "NPL: MSF 60 kHz Time and Date Code (TAF001v06)";
    return t;
}

// WWVB and JJY share the IRIG-like skeleton: markers every ten seconds and at 59, the minute in
// 1-8, the hour in 12-18 and the day of the year in 22-33, each with a zero between its digits.
constexpr std::initializer_list<int> kTenSecondMarkers = {0, 9, 19, 29, 39, 49, 59};

std::vector<TWeightedBit> IrigMinute() {
    return At({{1, 40}, {2, 20}, {3, 10}, {5, 8}, {6, 4}, {7, 2}, {8, 1}});
}
std::vector<TWeightedBit> IrigHour() {
    return At({{12, 20}, {13, 10}, {15, 8}, {16, 4}, {17, 2}, {18, 1}});
}
std::vector<TWeightedBit> IrigDayOfYear() {
    return At({{22, 200},
               {23, 100},
               {25, 80},
               {26, 40},
               {27, 20},
               {28, 10},
               {30, 8},
               {31, 4},
               {32, 2},
               {33, 1}});
}

TStationTable WwvbTable() {
    TStationTable t;
    t.Id = TStationId::Wwvb;
    t.Name = "wwvb";
    t.Title = "WWVB (60 kHz, Fort Collins, United States)";
    t.CarrierHz = 60000;
    t.Carrier = TPulseCarrier::Reduced;
    t.Symbols = {{"0", false, 0, -1, {{0, 200}}},
                 {"1", false, 1, -1, {{0, 500}}},
                 {"marker", true, -1, -1, {{0, 800}}}};
    t.MarkerSymbol = 2;
    t.MinuteStart = TMinuteStart::TwoMarkers;
    t.Refers = TFrameRefers::CurrentMinute;
    t.Scale = {"UTC, with the US daylight time bits",
               0,
               0,
               TSummerRule::UnitedStates,
               0,
               "UTC",
               "UTC",
               8 * 60};
    TFrameLayout &f = t.Frame;
    f.MarkerSeconds = kTenSecondMarkers;
    f.Fields = {{TFieldKind::Minute, IrigMinute()},
                {TFieldKind::Hour, IrigHour()},
                {TFieldKind::DayOfYear, IrigDayOfYear()},
                {TFieldKind::Dut1Tenths, At({{40, 8}, {41, 4}, {42, 2}, {43, 1}})},
                {TFieldKind::YearOfCentury,
                 At({{45, 80}, {46, 40}, {47, 20}, {48, 10}, {50, 8}, {51, 4}, {52, 2}, {53, 1}})}};
    f.Fixed = Zeros({4, 10, 11, 14, 20, 21, 24, 34, 35, 44, 54});
    f.Flags = {{TFlagKind::Dut1Plus, {36, TChannel::A}},
               {TFlagKind::Dut1Minus, {37, TChannel::A}},
               {TFlagKind::Dut1Plus, {38, TChannel::A}},
               {TFlagKind::LeapYear, {55, TChannel::A}},
               {TFlagKind::LeapSecondAhead, {56, TChannel::A}},
               {TFlagKind::DstAtDayEnd, {57, TChannel::A}},
               {TFlagKind::DstAtDayStart, {58, TChannel::A}}};
    f.Complements = {{TFlagKind::Dut1Plus, TFlagKind::Dut1Minus}};
    t.Leap = {TLeapNotice::InMonth, 1, 60, t.MarkerSymbol};
    t.Source = "NIST SP 250-67 (2005), WWVB time code";
    return t;
}

TStationTable JjyTable(TStationId id, std::string_view name, std::string_view title, int hz) {
    TStationTable t;
    t.Id = id;
    t.Name = name;
    t.Title = title;
    t.CarrierHz = hz;
    // JJY raises the carrier to full at every second and lowers it after the pulse.
    t.Carrier = TPulseCarrier::Full;
    t.Symbols = {{"0", false, 0, -1, {{0, 800}}},
                 {"1", false, 1, -1, {{0, 500}}},
                 {"marker", true, -1, -1, {{0, 200}}}};
    t.MarkerSymbol = 2;
    t.MinuteStart = TMinuteStart::TwoMarkers;
    t.Refers = TFrameRefers::CurrentMinute;
    t.Scale = {"JST (UTC+9)", 9 * 60, 0, TSummerRule::None, 0, "JST", "JST"};

    TFrameLayout common;
    common.MarkerSeconds = kTenSecondMarkers;
    common.Fields = {{TFieldKind::Minute, IrigMinute()},
                     {TFieldKind::Hour, IrigHour()},
                     {TFieldKind::DayOfYear, IrigDayOfYear()}};
    // 38 and 40 are SU1 and SU2, spare and sent as 0.
    common.Fixed = Zeros({4, 10, 11, 14, 20, 21, 24, 34, 35, 38, 56, 57, 58});
    // PA1 and PA2: even parity over the hour's and the minute's seconds.
    common.Parities = {{Range(12, 18), {36, TChannel::A}, true},
                       {Range(1, 8), {37, TChannel::A}, true}};

    t.Frame = common;
    t.Frame.Fields.push_back(
        {TFieldKind::YearOfCentury, Consecutive(41, {80, 40, 20, 10, 8, 4, 2, 1})});
    t.Frame.Fields.push_back({TFieldKind::WeekdaySunday0, Consecutive(50, {4, 2, 1})});
    t.Frame.Fixed.push_back({{40, TChannel::A}, 0});
    t.Frame.Fixed.push_back({{55, TChannel::A}, 0});
    t.Frame.Flags = {{TFlagKind::LeapSecondAhead, {53, TChannel::A}},
                     {TFlagKind::LeapSecondPositive, {54, TChannel::A}}};

    // At minutes 15 and 45, seconds 40-48 carry the call sign in Morse and 50-55 the notice of
    // coming interruptions (ST1-ST6, 0 without one) in place of year, weekday and leap second.
    t.CallSignMinutes = {15, 45};
    t.CallSignFrame = common;
    for (int second = 40; second <= 48; ++second)
        t.CallSignFrame.SkippedSeconds.push_back(second);
    // "JJY" at an even pace through the nine seconds (45 units of 200 ms: dot 1, dash 3, gaps 1
    // within a letter and 3 between letters). The timing of the elements is ours; a receiver
    // skips these seconds, so nothing depends on it.
    t.Keying = "1011101110111"
               "000"
               "1011101110111"
               "000"
               "1110101110111";
    t.KeyingUnitMs = 200;
    t.Leap = {TLeapNotice::InMonth, 2, 59, 0};
    t.Source = "NICT: transmission method of low frequency JJY";
    return t;
}

std::vector<TStationTable> BuildTables() {
    std::vector<TStationTable> tables;
    tables.push_back(Dcf77Table());
    tables.push_back(MsfTable());
    tables.push_back(WwvbTable());
    tables.push_back(JjyTable(TStationId::Jjy40, "jjy40",
                              "JJY 40 kHz (Mount Otakadoya, Fukushima, Japan)", 40000));
    tables.push_back(
        JjyTable(TStationId::Jjy60, "jjy60", "JJY 60 kHz (Mount Hagane, Kyushu, Japan)", 60000));
    return tables;
}

const std::vector<TStationTable> &Tables() {
    static const std::vector<TStationTable> tables = BuildTables();
    return tables;
}

} // namespace

const TStationTable &StationTable(TStationId id) {
    return Tables()[static_cast<std::size_t>(id)];
}

std::optional<TStationId> StationByName(std::string_view name) {
    for (const TStationTable &table : Tables())
        if (table.Name == name) return table.Id;
    return std::nullopt;
}

const TFrameLayout &LayoutForMinute(const TStationTable &table, int minuteOfHour) {
    const auto &minutes = table.CallSignMinutes;
    const bool callSign = std::find(minutes.begin(), minutes.end(), minuteOfHour) != minutes.end();
    return callSign ? table.CallSignFrame : table.Frame;
}

int SymbolFor(const TStationTable &table, int a, int b) {
    for (std::size_t i = 0; i < table.Symbols.size(); ++i) {
        const TSymbolShape &s = table.Symbols[i];
        if (s.Marker || s.A != a) continue;
        if (s.B < 0 || s.B == b) return static_cast<int>(i);
    }
    return -1;
}
