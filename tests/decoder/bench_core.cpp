// Benchmark of the decoding core over one generated day of signal; tools/bench runs it.
//   dcf77-bench-core                         the day through the decoder and the time lock
//   dcf77-bench-core capture FILE            the same day written as a capture
//   dcf77-bench-core replay BIN CAPTURE OUT  times BIN --year Y < CAPTURE > OUT as a child
// Each prints steps per second and peak resident memory; the in-process run also checks that
// every minute decodes to the time the generator sent, and fails when one does not.

#include "DecoderHarness.h"
#include "TimeLock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono;

// 24 hours from noon UTC on 24 October 2026, across the change from CEST to CET, with the tick
// count wrapping after the first hour.
const std::int64_t kStartUnixMs =
    sys_time<milliseconds>(sys_days{2026y / October / 24d} + 12h).time_since_epoch().count();
constexpr std::uint32_t kStartTick = 4294967295u - 3'600'000u;
constexpr double kStepMs = 5.0;
constexpr std::size_t kSteps = 24 * 60 * 60 * 200;
constexpr int kFirstYear = 2026;
constexpr int kMinutes = 24 * 60;

double Seconds(steady_clock::duration d) {
    return duration<double>(d).count();
}

void PrintRate(const char *what, double seconds) {
    std::printf("%s: %zu steps in %.3f s = %.2f M steps/s\n", what, kSteps, seconds,
                kSteps / seconds / 1e6);
}

long PeakRssKiB(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

bool ShowsMinute(const TDcf77TimeRec &time, const TCivilMinute &want) {
    return time.AllOk == 1 && time.Minute == want.Minute && time.Hour == want.Hour &&
           time.Day == want.Day && time.DayOfWeek == want.DayOfWeek && time.Month == want.Month &&
           time.Year == want.Year;
}

int RunInProcess() {
    const TDcf77Signal signal;

    // The generator alone, so that its share of the run below can be told apart.
    const auto genStart = steady_clock::now();
    unsigned sum = 0;
    for (std::size_t i = 0; i < kSteps; ++i)
        sum += signal.MaskAtUnixMs(kStartUnixMs + StepElapsedMs(kStepMs, i));
    const double genSeconds = Seconds(steady_clock::now() - genStart);

    TFakeLines lines;
    TFakeTicks ticks;
    TDcf77Decoder decoder(lines, FakeClock(ticks, kFirstYear));
    int complete = 0, right = 0;
    decoder.OnData = [&](const TDcf77Rec &data) {
        if (data.Status != StatusComplete) return;
        ++complete;
        // A frame completes in the last second of the minute that sent it.
        const std::int64_t unixMs =
            kStartUnixMs + static_cast<std::uint32_t>(ticks.Now - kStartTick);
        const std::int64_t sentIn = unixMs / 60000 * 60;
        if (ShowsMinute(decoder.Time(), CivilMinuteAt(sentIn + 60))) ++right;
    };
    const auto start = steady_clock::now();
    PlaySteps(decoder, lines, ticks, signal, kStartUnixMs, kStartTick, kStepMs, kSteps);
    const double seconds = Seconds(steady_clock::now() - start);

    // The time lock on the same day, on the continuous axis it takes, for its cost beside the
    // decoder's.
    TTimeLock lock;
    int lockReported = 0, lockRight = 0;
    lock.OnMinute = [&](const TLockMinute &m) {
        ++lockReported;
        const TCivilMinute truth = CivilMinuteAt(m.Utc);
        const double trueStartMs = static_cast<double>(m.Utc * 1000 - kStartUnixMs);
        if (truth.Hour == m.Civil.Hour && truth.Minute == m.Civil.Minute &&
            truth.Day == m.Civil.Day && truth.SummerTime == m.Civil.SummerTime &&
            std::abs(m.StartMs - trueStartMs) < 50)
            ++lockRight;
    };
    const auto lockStart = steady_clock::now();
    for (std::size_t i = 0; i < kSteps; ++i) {
        const std::int64_t elapsed = StepElapsedMs(kStepMs, i);
        lock.Step(static_cast<double>(elapsed), signal.MaskAtUnixMs(kStartUnixMs + elapsed));
    }
    const double lockSeconds = Seconds(steady_clock::now() - lockStart);

    PrintRate("signal generation alone", genSeconds);
    PrintRate("core in-process (generation + decoding)", seconds);
    PrintRate("time lock in-process (generation + lock)", lockSeconds);
    std::printf("cost per step beyond generation: decoder %.1f ns, time lock %.1f ns\n",
                (seconds - genSeconds) / kSteps * 1e9, (lockSeconds - genSeconds) / kSteps * 1e9);
    std::printf("minutes decoded right: %d of %d (complete frames %d)\n", right, kMinutes,
                complete);
    std::printf("time lock: %d minutes reported, %d right\n", lockReported, lockRight);
    std::printf("peak RSS: %ld KiB (mask checksum %u)\n", PeakRssKiB(RUSAGE_SELF), sum);
    const bool lockOk = lockRight == lockReported && lockReported >= kMinutes - 3;
    return right == kMinutes && complete == kMinutes && lockOk ? EXIT_SUCCESS : EXIT_FAILURE;
}

int WriteDayCapture(const char *path) {
    std::ofstream out(path, std::ios::binary);
    WriteCapture(out, TDcf77Signal(), kStartUnixMs, kStartTick, kStepMs, kSteps);
    out.close();
    if (!out) {
        std::fprintf(stderr, "dcf77-bench-core: cannot write %s\n", path);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

int TimeReplay(const char *binary, const char *capture, const char *output) {
    const std::string year = std::to_string(kFirstYear);
    const auto start = steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(capture, O_RDONLY);
        const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(127);
        execl(binary, binary, "--year", year.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        std::perror("dcf77-bench-core: replay");
        return EXIT_FAILURE;
    }
    const double seconds = Seconds(steady_clock::now() - start);
    PrintRate("dcf77-replay (file in, JSON lines to a file)", seconds);
    std::printf("dcf77-replay peak RSS: %ld KiB, exit status %d\n", usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 1) return RunInProcess();
    if (mode == "capture" && argc == 3) return WriteDayCapture(argv[2]);
    if (mode == "replay" && argc == 5) return TimeReplay(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: dcf77-bench-core [capture FILE | replay BIN CAPTURE OUT]\n");
    return 2;
}
