#pragma once

// The line's levels as this receiver shows them, learnt over the seconds instead of assumed: the
// share of active time inside a pulse (10 to 90 ms into the second) and between the pulses. A
// module whose gain control collapses sends its pulses as combs of fragments, so that a pulse
// fills only half its window; a burst of interference fills part of the quiet stretch. Neither
// moves the place where a pulse's share lies between the two learnt levels, and that place, not
// the raw share, is what tells a pulse from a gap and a 1 bit from a 0 bit.

class TSignalLevels {
public:
    // One second's shares (-1: not covered). Only a share that lies on its own side of the
    // middle teaches its level, so that gaps (the minute mark, lost pulses) do not pull the
    // pulse level down and bursts of chatter do not pull the quiet level up.
    void Learn(double pulseShare, double quietShare);
    // Where a share lies from the quiet level (0) to the pulse level (1), held within them; -1
    // when the share is -1.
    double Normalized(double share) const;
    double Pulse() const { return FPulse; }
    double Quiet() const { return FQuiet; }
    void Reset() { *this = TSignalLevels{}; }

private:
    double FPulse = 1, FQuiet = 0;
    double FPulseWeight = 4, FQuietWeight = 4; // seconds learnt so far, a prior included
};
