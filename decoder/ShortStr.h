/*
 * Keeps short texts inside the object itself. Construction from a text and assignment of one both
 * end in assign, which cuts and copies, while comparing, printing and str go through view, which
 * shows only the stored length.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

// A text with a fixed capacity: a length and up to Capacity characters. Storing a longer text
// keeps only its first Capacity characters, so a record holding these never allocates.
template <std::size_t Capacity> class TShortStr {
    // The length is kept in one byte, so 255 is the largest capacity it can count.
    static_assert(Capacity > 0 && Capacity <= 255, "a short text holds 1 to 255 characters");

public:
    TShortStr() = default;
    TShortStr(std::string_view text) { assign(text); }
    TShortStr(const char *text) { assign(text); }

    // Lets a std::string initialise a short text directly; going through string_view would take
    // two user-defined conversions, which C++ does not chain.
    TShortStr(const std::string &text) { assign(text); }

    TShortStr &operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    TShortStr &operator=(const char *text) { return *this = std::string_view(text); }
    TShortStr &operator=(const std::string &text) { return *this = std::string_view(text); }

    static constexpr std::size_t capacity() { return Capacity; }
    std::size_t size() const { return FLength; }
    bool empty() const { return FLength == 0; }
    // Points into this object and has no terminating zero: use it only while the object lives and
    // is not reassigned.
    std::string_view view() const { return {FChars.data(), FLength}; }
    std::string str() const { return std::string(view()); }

    friend bool operator==(const TShortStr &a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const TShortStr &a, const char *b) { return a.view() == b; }
    friend bool operator==(const TShortStr &a, const TShortStr &b) { return a.view() == b.view(); }
    friend std::ostream &operator<<(std::ostream &os, const TShortStr &s) { return os << s.view(); }

private:
    void assign(std::string_view text) {
        // With Capacity 2, "100" is stored as "10". Characters left over from a longer earlier
        // text stay in FChars but lie beyond FLength.
        FLength = static_cast<std::uint8_t>(text.size() < Capacity ? text.size() : Capacity);
        text.copy(FChars.data(), FLength);
    }

    std::uint8_t FLength = 0;
    std::array<char, Capacity> FChars{};
};
