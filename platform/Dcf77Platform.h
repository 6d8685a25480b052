#pragma once

// The decoder's platform as the program really runs it: a QSerialPort-based serial component
// (or the simulated receiver for the port named kSimulatedPortName), a Qt polling timer, the
// system's millisecond tick count, the build year from which decoded years are placed, and a poll
// thread of its own for every linked decoder (TDcf77Link), which logs through `log` what
// scheduling it got.

#include "PollThread.h"
#include "uDCF77.h"

constexpr const char *kSimulatedPortName = "Simulated signal";

// Writes the line as a Qt info message, which goes to standard error unless a handler is set.
void LogToQt(const std::string &line);

TDcf77Platform SystemDcf77Platform(TPollThread::TLogSink log = LogToQt);
