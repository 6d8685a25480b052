#pragma once

// ntpd's shared-memory reference clock (refclock_shm.c, "server 127.127.28.UNIT"), which chrony
// reads too ("refclock SHM UNIT"): one System V segment per unit holding the latest sample,
// written under the mode-1 count protocol, so that a reader that sees the count change while it
// reads throws the sample away.

#include "ReferenceSample.h"
#include "ServiceLog.h"

#include <ctime>
#include <optional>
#include <string>

// ntpd's struct shmTime, in the native layout that ntpd, chrony and gpsd all share.
struct TShmTime {
    int Mode; // 1: the count protocol
    volatile int Count;
    time_t ClockTimeStampSec; // the true time of the sample
    int ClockTimeStampUSec;
    time_t ReceiveTimeStampSec; // the system time at which it was true
    int ReceiveTimeStampUSec;
    int Leap;      // 0 none, 1 a second inserted, 2 deleted at the end of the day, 3 not in sync
    int Precision; // log2 of the sample's precision in seconds
    int NSamples;
    volatile int Valid;
    unsigned ClockTimeStampNSec;
    unsigned ReceiveTimeStampNSec;
    int Dummy[8];
};

constexpr int kShmKeyBase = 0x4e545030; // "NTP0"
constexpr int kShmMaxUnit = 255;
// About a millisecond (2^-10 s): what the polling and the lock's averaging give.
constexpr int kShmPrecision = -10;

// ntpd's convention: units 0 and 1 are for root's readers only, 2 and up for anyone's.
int ShmPermissionsForUnit(int unit);

// Units 0 and 1 keep others out only if nobody else made or owns their segment: ntpd attaches to
// whatever segment holds the key, so one that another user made first (mode 0666, say) would let
// that user feed the time service. Such a segment is refused: empty when the segment may be used,
// else why not. owner and creator: the segment's shm_perm.uid and cuid; mode its permission bits.
std::string ShmSegmentRefusal(int unit, unsigned owner, unsigned creator, unsigned mode,
                              unsigned self);

class TShmSink : public TSampleSink {
public:
    // Attaches to the unit's segment, making it if no reader has yet. Check Attached(). keyBase:
    // the key of unit 0 (tests use keys of their own).
    TShmSink(int unit, TServiceLog log, int keyBase = kShmKeyBase);
    // Marks the sample invalid, so that no reader takes a stale one once the service is gone.
    ~TShmSink() override;
    TShmSink(const TShmSink &) = delete;
    TShmSink &operator=(const TShmSink &) = delete;

    bool Attached() const { return FSegment != nullptr; }
    void Send(const TReferenceSample &sample) override;
    bool Delivered() const override { return Attached(); }
    std::string LastError() const override { return FLastError; }

private:
    int FUnit;
    TServiceLog FLog;
    TShmTime *FSegment = nullptr;
    std::string FLastError;
};

// Writes one sample into a segment under the count protocol.
void WriteShmSample(TShmTime &segment, const TReferenceSample &sample);
