#pragma once

// How likely a window's share of active time is with a pulse in it and without, learnt from the
// receiver itself: the window that every pulse fills (10 to 90 ms) shows what a pulse looks like,
// one as long in the quiet part of the second shows what no pulse looks like, spikes included. A
// 1 bit's window (110 to 190 ms) is as long as either, so the two distributions say how much a
// share read there speaks for a 1 or a 0. A clean receiver's shares are 1 and 0 and every
// reading is clear; a receiver whose pulses come in a few fragments of 20 ms shows some pulse
// windows empty, and an empty 1-bit window then speaks for a 0 only as much as that allows.

#include <array>

class TBitLikelihood {
public:
    TBitLikelihood() { Reset(); }
    // One second's shares (-1: not covered) of the pulse window and of the quiet window.
    void Learn(double pulseShare, double quietShare);
    // The log-likelihood ratio, in nats, of a pulse against none for a window with this share.
    double Llr(double share) const;
    void Reset();

private:
    static constexpr int kBins = 16;
    static int BinOf(double share);
    std::array<double, kBins> FPulse{}, FQuiet{};
    double FPulseTotal = 0, FQuietTotal = 0;
};
