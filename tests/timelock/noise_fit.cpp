// The real receiver's flaws beside those of the noise model fitted to it, measured the same way
// on both: the recording in tests/data/realdata sampled every millisecond, and hours of the
// generator's signal with RealModuleNoise(). tools/bench lock runs it and plots the histograms.
//   dcf77-noise-fit [--hours H] [--data DIR]
// Prints a Markdown table; --data writes DIR/starts.tsv (pulse-start deviation from the true
// grid, 2 ms bins) and DIR/lengths.tsv (pulse lengths, 10 ms bins), each bin's share in % for
// the real recording and for the generated signal.

#include "Dcf77Noise.h"
#include "NoiseFigures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace std::chrono;

// A whole of zero gives 0 instead of a division by zero, so a figure with nothing counted prints
// as 0.00 %. Otherwise 3 of 400 gives 0.75.
double Percent(long part, long whole) {
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0;
}

void Row(const char *name, const std::string &real, const std::string &generated) {
    std::printf("| %s | %s | %s |\n", name, real.c_str(), generated.c_str());
}

// The second value is passed even when the format has a single conversion, since printf ignores
// surplus arguments. Both are doubles, so formats may use only floating conversions such as %.0f,
// for counts too. Text past 63 characters is cut off.
std::string Format(const char *format, double a, double b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Both arrays must hold at least this many bins. Shares are taken of the totals passed in, not of
// the sum of the bins, so a column need not add up to 100.
bool WriteHistogram(const std::string &path, const long *real, const long *generated, int bins,
                    double first, double width, long realAll, long generatedAll) {
    std::FILE *out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::perror(path.c_str());
        return false;
    }
    std::fprintf(out, "# bin centre ms\treal %%\tgenerated %%\n");
    // Each side is divided by its own total, which makes a short recording comparable with hours
    // of generated signal. The centre lies half a width into the bin: with first 0 and width 10,
    // bin 13 covers 130 to 140 and is written as 135.0.
    for (int i = 0; i < bins; ++i)
        std::fprintf(out, "%.1f\t%.3f\t%.3f\n", first + width * (i + 0.5),
                     Percent(real[i], realAll), Percent(generated[i], generatedAll));
    std::fclose(out);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    double hours = 6;
    const char *dataDir = nullptr;
    for (int i = 1; i < argc; ++i) {
        // An option given last without its value fails this test and ends at the usage message, so
        // argv is not read past its end.
        if (!std::strcmp(argv[i], "--hours") && i + 1 < argc) {
            hours = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--data") && i + 1 < argc) {
            dataDir = argv[++i];
        } else {
            std::fprintf(stderr, "usage: dcf77-noise-fit [--hours H] [--data DIR]\n");
            return 2;
        }
    }
    // Written as a negation so that NaN is refused too; atof turns text that is no number into 0,
    // which also stops here.
    if (!(hours > 0)) {
        std::fprintf(stderr, "dcf77-noise-fit: --hours wants a positive number\n");
        return 2;
    }

    TMeasuredNoise real, generated;
    std::string error;
    // The recording is measured before anything goes to standard output, so a failure leaves no
    // half-written table.
    if (!MeasureRealRecording(real, error)) {
        std::fprintf(stderr, "dcf77-noise-fit: %s\n", error.c_str());
        return 1;
    }
    MeasureGenerated(RealModuleNoise(), hours, generated);
    std::printf("| figure | real recording (%.0f s) | fitted model (%.0f s) |\n",
                real.Figures.Seconds, generated.Figures.Seconds);
    std::printf("|---|---|---|\n");
    // The measured period of a nominal 1000 ms second becomes parts per million: 1000.515 ms gives
    // +515 ppm.
    Row("rate against the signal", Format("%+.0f ppm", (real.PeriodMs / 1000 - 1) * 1e6),
        Format("%+.0f ppm", (generated.PeriodMs / 1000 - 1) * 1e6));
    const TNoiseFigures &r = real.Figures, &g = generated.Figures;
    Row("pulse start around the grid: deviation / median distance",
        Format("%.1f / %.1f ms", r.StartDeviationMs, r.StartMedianDistanceMs),
        Format("%.1f / %.1f ms", g.StartDeviationMs, g.StartMedianDistanceMs));
    // Missing pulses are a share of the seconds that should have had a pulse; the broken and
    // in-between ones further down are a share of the starts found.
    Row("seconds with no pulse start within 30 ms (minute marks aside)",
        Format("%.2f %%", Percent(r.MissingPulses, r.PulseSeconds)),
        Format("%.2f %%", Percent(g.MissingPulses, g.PulseSeconds)));
    Row("rises away from the grid (spikes): per second / median length",
        Format("%.3f / %.0f ms", r.Spikes / r.Seconds, r.SpikeMedianMs),
        Format("%.3f / %.0f ms", g.Spikes / g.Seconds, g.SpikeMedianMs));
    Row("0 bit's pulse: mean / deviation",
        Format("%.1f / %.1f ms", r.ZeroMeanMs, r.ZeroDeviationMs),
        Format("%.1f / %.1f ms", g.ZeroMeanMs, g.ZeroDeviationMs));
    Row("1 bit's pulse: mean / deviation", Format("%.1f / %.1f ms", r.OneMeanMs, r.OneDeviationMs),
        Format("%.1f / %.1f ms", g.OneMeanMs, g.OneDeviationMs));
    Row("pulses broken under 60 ms / 135 to 165 ms long",
        Format("%.2f / %.2f %%", Percent(r.BrokenPulses, r.Starts),
               Percent(r.InBetweenPulses, r.Starts)),
        Format("%.2f / %.2f %%", Percent(g.BrokenPulses, g.Starts),
               Percent(g.InBetweenPulses, g.Starts)));

    if (dataDir) {
        // The directory must exist already, as fopen does not create one. The table is out by now,
        // so a failed write costs only the files and the exit status; if the first file fails, the
        // second is not tried.
        const std::string dir = dataDir;
        if (!WriteHistogram(dir + "/starts.tsv", r.StartHistogram.data(), g.StartHistogram.data(),
                            TNoiseFigures::kStartBins, -TNoiseFigures::kNearMs, 2, r.Starts,
                            g.Starts) ||
            !WriteHistogram(dir + "/lengths.tsv", r.LengthHistogram.data(),
                            g.LengthHistogram.data(), TNoiseFigures::kLengthBins, 0, 10, r.Starts,
                            g.Starts))
            return 1;
    }
    return 0;
}
