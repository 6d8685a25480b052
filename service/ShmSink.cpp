#include "ShmSink.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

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

TShmSink::TShmSink(int unit, TServiceLog log) : FUnit(unit), FLog(std::move(log)) {
    const int id = ::shmget(static_cast<key_t>(kShmKeyBase + unit), sizeof(TShmTime),
                            IPC_CREAT | ShmPermissionsForUnit(unit));
    void *address = id < 0 ? reinterpret_cast<void *>(-1) : ::shmat(id, nullptr, 0);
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
