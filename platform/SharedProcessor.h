#pragma once

// KeepThreadsOnOneProcessor: every thread of this process, and so every thread they start later,
// is kept on the processor that the calling thread runs on. A line change wakes three of the
// program's threads one after the other (the waiter, the decoder's thread, the window's); on one
// processor each wakes where the one before it goes to sleep, where across processors each
// wake-up is an interrupt sent to another processor, which on a virtual machine costs more than
// the work it wakes for. Only worth it while the decoder's threads run in real time: they then
// take the processor from anything else running there.

#include <string>

struct TProcessorChoice {
    int Processor = -1; // the processor kept to; -1 where none was chosen
    std::string Error;  // why the threads could not be kept there; empty otherwise
};

// Linux only; elsewhere nothing is chosen and nothing is reported.
TProcessorChoice KeepThreadsOnOneProcessor();

// Unless DCF77_ANY_PROCESSOR is set (not empty), which leaves the threads wherever the scheduler
// puts them: for a system that places its processes itself, and to measure the difference.
bool ShareProcessorWanted();
