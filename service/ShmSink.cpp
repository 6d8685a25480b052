#include "ShmSink.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

std::string AttachErrorText(int unit, int error) {
    const std::string prefix = "shared memory unit " + std::to_string(unit) + ": ";
    switch (error) {
    case EACCES:
        return prefix + "permission denied - the time service made the segment for its own " +
               "user; use a unit of 2 or more and let it make the segment with mode 0666 " +
               "(chrony: \"refclock SHM " + std::to_string(unit) + ":perm=0666\")";
    case EINVAL:
        return prefix + "a segment of another size holds this key - is it used by another " +
               "program?";
    default: return prefix + std::strerror(error);
    }
}

std::string UserText(unsigned uid) {
    const passwd *user = ::getpwuid(uid);
    return user ? std::string(user->pw_name) + " (UID " + std::to_string(uid) + ")"
                : "UID " + std::to_string(uid);
}

std::string OctalMode(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 0777);
    return text;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

int ShmPermissionsForUnit(int unit) {
    return unit <= 1 ? 0600 : 0666;
}

void WriteShmSample(TShmTime &segment, const TReferenceSample &sample) {
    const std::int64_t systemSeconds = FloorDiv(sample.SystemNs, 1'000'000'000);
    const auto systemNs = static_cast<unsigned>(sample.SystemNs - systemSeconds * 1'000'000'000);

    // An odd count while writing, the next even one once done: a reader comparing the count
    // before and after its copy sees any write it overlapped.
    segment.Valid = 0;
    segment.Count = segment.Count + 1;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    segment.Mode = 1;
    segment.ClockTimeStampSec = static_cast<time_t>(sample.UtcSeconds);
    segment.ClockTimeStampUSec = 0;
    segment.ClockTimeStampNSec = 0;
    segment.ReceiveTimeStampSec = static_cast<time_t>(systemSeconds);
    segment.ReceiveTimeStampUSec = static_cast<int>(systemNs / 1000);
    segment.ReceiveTimeStampNSec = systemNs;
    segment.Leap = sample.Leap == TLeapWarning::Insert ? 1 : 0;
    segment.Precision = kShmPrecision;
    segment.NSamples = 3;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    segment.Count = segment.Count + 1;
    segment.Valid = 1;
}

std::string ShmSegmentRefusal(int unit, unsigned owner, unsigned creator, unsigned mode,
                              unsigned self) {
    if (unit > 1) return {};
    const auto trusted = [self](unsigned uid) { return uid == self || uid == 0; };
    std::string problem;
    if (!trusted(creator))
        problem = "made by " + UserText(creator);
    else if (!trusted(owner))
        problem = "owned by " + UserText(owner);
    else if ((mode & 077) != 0)
        problem = "open to others (mode " + OctalMode(mode) + ")";
    else
        return {};
    char key[16];
    std::snprintf(key, sizeof key, "0x%08x", static_cast<unsigned>(kShmKeyBase + unit));
    return "shared memory unit " + std::to_string(unit) + ": refused: the segment is " + problem +
           ", but units 0 and 1 are for root's time service alone, and anyone who can write it " +
           "could feed it the time; remove the segment (ipcrm -M " + key +
           ") and start dcf77d before ntpd, or use a unit of 2 or more";
}

TShmSink::TShmSink(int unit, TServiceLog log, int keyBase) : FUnit(unit), FLog(std::move(log)) {
    const int id = ::shmget(static_cast<key_t>(keyBase + unit), sizeof(TShmTime),
                            IPC_CREAT | ShmPermissionsForUnit(unit));
    shmid_ds info{};
    if (id < 0 || ::shmctl(id, IPC_STAT, &info) != 0) {
        FLastError = AttachErrorText(unit, errno);
        FLog(TLogLevel::Error, FLastError);
        return;
    }
    FLastError = ShmSegmentRefusal(unit, info.shm_perm.uid, info.shm_perm.cuid, info.shm_perm.mode,
                                   ::geteuid());
    if (!FLastError.empty()) {
        FLog(TLogLevel::Error, FLastError);
        return;
    }
    void *address = ::shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void *>(-1)) {
        FLastError = AttachErrorText(unit, errno);
        FLog(TLogLevel::Error, FLastError);
        return;
    }
    FSegment = static_cast<TShmTime *>(address);
}

TShmSink::~TShmSink() {
    if (!FSegment) return;
    FSegment->Valid = 0;
    ::shmdt(FSegment);
}

void TShmSink::Send(const TReferenceSample &sample) {
    if (FSegment) WriteShmSample(*FSegment, sample);
}
