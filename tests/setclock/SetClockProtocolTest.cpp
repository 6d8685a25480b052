// The helper's argument format, and the hundred years it accepts.

#include "SetClockProtocol.h"

#include <gtest/gtest.h>

namespace {

TEST(SetClockProtocol, SecondsParseStrictlyToNanoseconds) {
    struct Case {
        const char *text;
        std::optional<std::int64_t> ns;
    };
    const Case cases[] = {
        {"0", 0},
        {"1783425720", 1'783'425'720'000'000'000},
        {"1783425720.25", 1'783'425'720'250'000'000},
        {"12.000000001", 12'000'000'001},
        {"007.5", 7'500'000'000},
        {"9223372036.854775807", 9'223'372'036'854'775'807},
        {"9223372036.854775808", std::nullopt}, // beyond 64 bits of nanoseconds
        {"99999999999", std::nullopt},
        {"12.0000000001", std::nullopt}, // ten decimals
        {"12.", std::nullopt},
        {".5", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e9", std::nullopt},
        {"1,5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseSeconds(c.text), c.ns) << '"' << c.text << '"';
}

TEST(SetClockProtocol, SecondsFormatWithNineDecimalsAndParseBack) {
    for (const std::int64_t ns : {0LL, 1LL, 999'999'999LL, 1'783'425'720'003'456'789LL}) {
        const std::string text = FormatSeconds(ns);
        EXPECT_EQ(text.size() - text.find('.'), 10u) << text;
        EXPECT_EQ(ParseSeconds(text), ns) << text;
    }
    EXPECT_EQ(FormatSeconds(1'783'425'720'003'456'789), "1783425720.003456789");
}

TEST(SetClockProtocol, UtcIsWrittenAsACivilTime) {
    EXPECT_EQ(FormatUtc(1'783'425'720'003'456'789), "2026-07-07 12:02:00.003456789 UTC");
}

TEST(SetClockProtocol, AcceptedRangeIsTheHundredYearsFromTheFirstYear) {
    const TAcceptedRange range = AcceptedRange(2026);
    EXPECT_EQ(FormatUtc(range.FromNs), "2026-01-01 00:00:00.000000000 UTC");
    EXPECT_EQ(FormatUtc(range.ToNs), "2126-01-01 00:00:00.000000000 UTC");
}

} // namespace
