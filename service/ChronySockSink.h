#pragma once

// chrony's SOCK reference clock: chronyd binds a datagram socket at the path named in its
// "refclock SOCK <path>" line, and every datagram it receives there is one sample. The socket is
// addressed anew with every sample, so a chronyd that starts later or restarts (and binds a new
// socket at the same path) gets the next sample without this side noticing anything but the
// gap, which it reports once. A path with no chronyd behind it is also told at the start.

#include "ReferenceSample.h"
#include "ServiceLog.h"

#include <string>
#include <sys/time.h>
#include <sys/un.h>

// chrony's struct sock_sample (refclock_sock.c): the native layout of the machine both run on.
struct TChronySockSample {
    timeval Time;  // the system time of the event
    double Offset; // true time minus that system time, in seconds
    int Pulse;     // 0: a whole sample with its offset, not a bare pulse
    int Leap;      // 0 none, 1 a second is inserted, 2 deleted at the end of the day
    int Pad;
    int Magic;
};
constexpr int kChronySockMagic = 0x534f434b; // "SOCK"

TChronySockSample MakeChronySockSample(const TReferenceSample &sample);

// The longest path a unix socket address holds (sun_path less its terminating zero).
std::size_t MaxUnixSocketPath();

class TChronySockSink : public TSampleSink {
public:
    TChronySockSink(std::string path, TServiceLog log);
    ~TChronySockSink() override;
    TChronySockSink(const TChronySockSink &) = delete;
    TChronySockSink &operator=(const TChronySockSink &) = delete;

    void Send(const TReferenceSample &sample) override;
    bool Delivered() const override { return FLastError.empty() && FSent > 0; }
    std::string LastError() const override { return FLastError; }

private:
    void Report(int error);
    const sockaddr_un &Address();

    std::string FPath;
    TServiceLog FLog;
    int FSocket = -1;
    long long FSent = 0;
    std::string FLastError;
    sockaddr_un FAddress{};
};
