#pragma once

// What the tests of the serial components share: the status texts as the decoder forms them.

#include "SerialComponent.h"
#include "uDCF77.h"

#include <string>
#include <vector>

struct TStatusTexts {
    std::vector<std::string> Texts;

    void Attach(TSerialComponent &serial) {
        serial.OnStatus = [this](TSerialComponent *, THookSerialReason reason,
                                 const std::string &value) {
            Texts.push_back(SerialReasonPrefix(reason) + value);
        };
    }
};

// The four lines as the decoder's mask.
inline std::uint8_t ReadLines(TModemLineReader &lines) {
    return static_cast<std::uint8_t>((lines.CTS() ? LineCTS : 0) | (lines.DSR() ? LineDSR : 0) |
                                     (lines.Carrier() ? LineDCD : 0) | (lines.Ring() ? LineRI : 0));
}
