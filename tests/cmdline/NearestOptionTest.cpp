// The nearest valid option to a misspelt one: the slips people make (a letter dropped, doubled,
// swapped or wrong) find it; another word, or a short option two edits off, does not.

#include "NearestOption.h"

#include <gtest/gtest.h>

TEST(NearestOption, FindsTheSlipAndNotAnotherWord) {
    const std::vector<std::string_view> known{
        "--port",  "--replay",  "--chrony-sock", "--shm",     "--status", "--lock",
        "--lines", "--seconds", "--help",        "--version", "-h",       "-v"};
    const struct {
        const char *Given;
        const char *Nearest; // nullptr: none
    } cases[] = {
        {"--prot", "--port"},                 // swapped
        {"--lokc", "--lock"},                 // swapped
        {"--secnds", "--seconds"},            // dropped
        {"--statuss", "--status"},            // doubled
        {"--chrony-socket", "--chrony-sock"}, // two letters more
        {"--shmem", nullptr},                 // two more on a name of three: another word
        {"--chrony-sok", "--chrony-sock"},
        {"--replya=a.vcd", "--replay"}, // the value is no part of the name
        {"-port", "--port"},            // one dash
        {"--line", "--lines"},          // nearer --lines than --lock
        {"--bogus", nullptr},
        {"--x", nullptr}, // one letter is no word to correct
        {"-x", nullptr},
        {"--hlep", "--help"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Given);
        const std::optional<std::string> nearest = NearestOption(c.Given, known);
        if (c.Nearest)
            EXPECT_EQ(nearest, std::string(c.Nearest));
        else
            EXPECT_EQ(nearest, std::nullopt);
    }
    EXPECT_EQ(UnknownOptionText("--prot=COM1", known),
              "unknown option --prot (did you mean --port?)");
    EXPECT_EQ(UnknownOptionText("--bogus", known), "unknown option --bogus");
}
