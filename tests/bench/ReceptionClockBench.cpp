// The reception window's "Computer clock" over a stretch of real time, run by tools/bench
// reception-clock: the linked decoder on its poll thread, as the window runs it, on three
// on-time signals at once: the fake serial port and a line of the fake GPIO chip, both playing
// generated signal whose edges fall at random fractions of a millisecond around the real
// second, and "Simulated signal" (the computer's own clock). Once the lock has the time, every
// second's offset: the right answer is 0 for all three.
//   dcf77-bench-reception-clock MINUTES   prints one "name=value" line per source

#include "Dcf77Link.h"
#include "Dcf77Platform.h"
#include "FakeGpioChip.h"
#include "FakeModemDevice.h"
#include "GeneratedSignal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::int64_t RealtimeMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

struct TSource {
    const char *Name;
    std::string Port;
    std::unique_ptr<TDcf77Link> Link;
    std::vector<double> Offsets;
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dcf77-bench-reception-clock MINUTES\n");
        return 2;
    }
    const int minutes = std::atoi(argv[1]);
    constexpr int kWarmupSeconds = 240; // a minute mark, then whole minutes for the lock
    const int seconds = kWarmupSeconds + minutes * 60 + 60;
    const std::int64_t startMs = RealtimeMs() / 60'000 * 60'000;
    const QByteArray script = GeneratedEdgeCapture(startMs, seconds + 60, 0, 1.0);
    TFakeModemDevice device;
    device.SetScript(script);
    device.AnchorScriptAt(startMs);
    TFakeGpioChip chip;
    chip.SetScript(script);
    chip.AnchorScriptAt(startMs);

    std::vector<TSource> sources;
    sources.push_back({"serial", device.Path(), nullptr, {}});
    sources.push_back({"gpio", chip.LineSpec(), nullptr, {}});
    sources.push_back({"simulated", kSimulatedPortName, nullptr, {}});
    for (TSource &source : sources) {
        source.Link =
            std::make_unique<TDcf77Link>(TShortStr<255>(source.Port), true,
                                         SystemDcf77Platform([](const std::string &) {}), [] {});
        if (!source.Link->PortOpen()) {
            std::fprintf(stderr, "%s: %s\n", source.Name, source.Link->OpenError().c_str());
            return 1;
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(kWarmupSeconds));
    for (int s = 0; s < minutes * 60; ++s) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (TSource &source : sources) {
            source.Link->Deliver(); // keeps the queue short; the events are not looked at
            const TReceptionFigures figures = source.Link->ReceptionFigures();
            if (figures.Time) source.Offsets.push_back(figures.Time->ClockOffsetMs);
        }
    }
    for (const TSource &source : sources) {
        const std::vector<double> &o = source.Offsets;
        double sum = 0, squares = 0;
        for (const double x : o)
            sum += x;
        const double mean = o.empty() ? 0 : sum / static_cast<double>(o.size());
        for (const double x : o)
            squares += (x - mean) * (x - mean);
        const double sd = o.size() > 1 ? std::sqrt(squares / static_cast<double>(o.size() - 1)) : 0;
        const auto [low, high] = std::minmax_element(o.begin(), o.end());
        std::printf("run=%s samples=%zu mean_ms=%.3f sd_ms=%.3f min_ms=%.3f max_ms=%.3f\n",
                    source.Name, o.size(), mean, sd, o.empty() ? 0 : *low, o.empty() ? 0 : *high);
    }
    return 0;
}
