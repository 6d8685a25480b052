#pragma once

// The four modem-line indicators of the top row, by the line each shows.

#include "Dcf77Records.h"
#include "MainFormControls.h"

#include <array>
#include <cstdint>

struct TLineIndicator {
    TModemLine line;
    QLabel *TMainFormControls::*label;
};

constexpr std::array<TLineIndicator, 4> kLineIndicators = {{
    {LineCTS, &TMainFormControls::lCTS},
    {LineDSR, &TMainFormControls::lDSR},
    {LineDCD, &TMainFormControls::lCARRIER},
    {LineRI, &TMainFormControls::lRING},
}};

constexpr std::uint8_t kAllModemLines = LineCTS | LineDSR | LineDCD | LineRI;
