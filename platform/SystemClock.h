#pragma once

// Setting the computer's clock as the programs really do. On Linux no program that shows or
// serves the time holds the right to set it: they ask the clock helper dcf77-setclock, which
// alone carries cap_sys_time. On Windows the right comes with the user's account, and the clock
// is set in the program itself.

#include "ClockRequest.h"

TClockSetter SystemClockSetter();
