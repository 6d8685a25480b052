#pragma once

// The decoder's platform as the program really runs it: a QSerialPort-based serial component
// (or the simulated receiver for the port named kSimulatedPortName), a Qt polling timer, the
// system's millisecond tick count and the computer's local year.

#include "uDCF77.h"

constexpr const char *kSimulatedPortName = "Simulated signal";

TDcf77Platform SystemDcf77Platform();
