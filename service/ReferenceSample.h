#pragma once

// One reference-clock sample as every sink takes it: when a true UTC second began, both as the
// computer's real-time clock saw that moment and as the transmitter meant it.

#include <cstdint>
#include <string>

// What the transmitter announced for the end of the current UTC hour.
enum class TLeapWarning : std::uint8_t { None, Insert };

struct TReferenceSample {
    // CLOCK_REALTIME, in ns since 1970, at the moment the UTC second began (the receiver's own
    // delay already taken off).
    std::int64_t SystemNs = 0;
    // CLOCK_MONOTONIC, in ns, at the same moment.
    std::int64_t MonotonicNs = 0;
    // POSIX seconds of that UTC second.
    std::int64_t UtcSeconds = 0;
    TLeapWarning Leap = TLeapWarning::None;

    // True time minus system time, in seconds: positive when the computer's clock is behind.
    double OffsetSeconds() const {
        return static_cast<double>(UtcSeconds * 1'000'000'000 - SystemNs) * 1e-9;
    }
};

// Where samples go: chrony's socket, ntpd's shared memory. A sink never throws and never blocks;
// what goes wrong it reports through the service's log (once per change, not once per second).
class TSampleSink {
public:
    virtual ~TSampleSink() = default;
    virtual void Send(const TReferenceSample &sample) = 0;
    // Whether the latest sample reached its reader, as far as the sink can tell.
    virtual bool Delivered() const = 0;
    // The sink's latest problem for the status file; empty while all is well.
    virtual std::string LastError() const = 0;
};
