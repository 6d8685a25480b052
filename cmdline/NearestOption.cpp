#include "NearestOption.h"

#include <algorithm>

namespace {

std::string_view Bare(std::string_view option) {
    option = option.substr(0, option.find('='));
    while (!option.empty() && option.front() == '-')
        option.remove_prefix(1);
    return option;
}

// Optimal string alignment distance: insertions, deletions, substitutions and swaps of two
// neighbours, each one edit.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    const std::size_t width = b.size() + 1;
    std::vector<std::size_t> d((a.size() + 1) * width);
    auto at = [&](std::size_t i, std::size_t j) -> std::size_t & { return d[i * width + j]; };
    for (std::size_t i = 0; i <= a.size(); ++i)
        at(i, 0) = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        at(0, j) = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    return at(a.size(), b.size());
}

} // namespace

std::optional<std::string> NearestOption(std::string_view given,
                                         const std::vector<std::string_view> &known) {
    const std::string_view name = Bare(given);
    std::optional<std::string> nearest;
    std::size_t best = 3; // more edits than this is another word
    for (const std::string_view option : known) {
        const std::string_view candidate = Bare(option);
        const std::size_t distance = EditDistance(name, candidate);
        if (distance < best && 2 * distance < candidate.size()) {
            best = distance;
            nearest = std::string(option);
        }
    }
    return nearest;
}

std::string UnknownOptionText(std::string_view given, const std::vector<std::string_view> &known) {
    std::string text = "unknown option " + std::string(given.substr(0, given.find('=')));
    if (const std::optional<std::string> nearest = NearestOption(given, known))
        text += " (did you mean " + *nearest + "?)";
    return text;
}
