// The shared-memory sink read back as ntpd's refclock_shm reads it: mode 1, the count unchanged
// across the copy, the sample valid, both time stamps with their nanoseconds.

#include "ShmSink.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

// A unit far above those a time service on this machine uses, and of this process alone.
int TestUnit() {
    return 100 + static_cast<int>(::getpid() % 100);
}

// Removes the unit's segment before and after a test.
class TSegmentCleanup {
public:
    explicit TSegmentCleanup(int unit) : FKey(kShmKeyBase + unit) { Remove(); }
    ~TSegmentCleanup() { Remove(); }

private:
    void Remove() const {
        const int id = ::shmget(FKey, 0, 0);
        if (id >= 0) ::shmctl(id, IPC_RMID, nullptr);
    }
    key_t FKey;
};

// What ntpd takes from the segment, or nothing when it would discard it.
struct TNtpdReading {
    bool Taken = false;
    TShmTime Copy{};
};

TNtpdReading ReadAsNtpd(int unit) {
    TNtpdReading reading;
    const int id = ::shmget(kShmKeyBase + unit, sizeof(TShmTime), 0);
    if (id < 0) return reading;
    void *address = ::shmat(id, nullptr, SHM_RDONLY);
    if (address == reinterpret_cast<void *>(-1)) return reading;
    const auto *segment = static_cast<const TShmTime *>(address);
    if (segment->Mode == 1 && segment->Valid) {
        const int count = segment->Count;
        reading.Copy = *const_cast<const TShmTime *>(segment);
        reading.Taken = count == segment->Count;
    }
    ::shmdt(address);
    return reading;
}

} // namespace

TEST(ShmSink, NtpdReadsTheSampleWholeWithNanoseconds) {
    const int unit = TestUnit();
    const TSegmentCleanup cleanup(unit);
    std::vector<std::string> log;
    {
        TShmSink sink(unit, [&log](TLogLevel, const std::string &line) { log.push_back(line); });
        ASSERT_TRUE(sink.Attached()) << sink.LastError();
        TReferenceSample sample;
        sample.SystemNs = 1'800'000'000'123'456'789;
        sample.UtcSeconds = 1'800'000'000;
        sample.Leap = TLeapWarning::Insert;
        sink.Send(sample);

        const TNtpdReading reading = ReadAsNtpd(unit);
        ASSERT_TRUE(reading.Taken);
        const TShmTime &got = reading.Copy;
        EXPECT_EQ(got.ClockTimeStampSec, 1'800'000'000);
        EXPECT_EQ(got.ClockTimeStampUSec, 0);
        EXPECT_EQ(got.ClockTimeStampNSec, 0u);
        EXPECT_EQ(got.ReceiveTimeStampSec, 1'800'000'000);
        EXPECT_EQ(got.ReceiveTimeStampUSec, 123'456);
        EXPECT_EQ(got.ReceiveTimeStampNSec, 123'456'789u);
        EXPECT_EQ(got.Leap, 1);
        EXPECT_EQ(got.Precision, -10);
        // Every write ends on an even count: a reader that saw an odd one knows it overlapped.
        EXPECT_EQ(got.Count % 2, 0);

        sample.SystemNs += 1'000'000'000;
        sample.UtcSeconds += 1;
        sample.Leap = TLeapWarning::None;
        sink.Send(sample);
        EXPECT_EQ(ReadAsNtpd(unit).Copy.ClockTimeStampSec, 1'800'000'001);
        EXPECT_EQ(ReadAsNtpd(unit).Copy.Count, got.Count + 2);
    }
    // Gone: the last sample is no longer offered.
    EXPECT_FALSE(ReadAsNtpd(unit).Taken);
    EXPECT_TRUE(log.empty());

    // ntpd's layout: the nanosecond fields follow "valid".
    EXPECT_EQ(offsetof(TShmTime, ClockTimeStampNSec), offsetof(TShmTime, Valid) + sizeof(int));
}

TEST(ShmSink, SegmentsGetNtpdsPermissions) {
    EXPECT_EQ(ShmPermissionsForUnit(0), 0600);
    EXPECT_EQ(ShmPermissionsForUnit(1), 0600);
    EXPECT_EQ(ShmPermissionsForUnit(2), 0666);
    const int unit = TestUnit();
    const TSegmentCleanup cleanup(unit);
    TShmSink sink(unit, {});
    ASSERT_TRUE(sink.Attached());
    shmid_ds info{};
    ASSERT_EQ(::shmctl(::shmget(kShmKeyBase + unit, 0, 0), IPC_STAT, &info), 0);
    EXPECT_EQ(info.shm_perm.mode & 0777, 0666u);
}

TEST(ShmSink, AKeyHeldBySomethingElseIsReportedNotUsed) {
    const int unit = TestUnit();
    const TSegmentCleanup cleanup(unit);
    // Too small to be ntpd's: another program's segment under the same key.
    ASSERT_GE(::shmget(kShmKeyBase + unit, 8, IPC_CREAT | 0600), 0);
    std::vector<std::string> log;
    TShmSink sink(unit, [&log](TLogLevel, const std::string &line) { log.push_back(line); });
    EXPECT_FALSE(sink.Attached());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "shared memory unit " + std::to_string(unit) +
                          ": a segment of another size holds this key - is it used by another "
                          "program?");
}

// Units 0 and 1 are root's: a segment that someone else made, owns or opened to others is refused
// with the reason (ntpd would read whatever that someone writes), one of root's or the service's
// own is used. Units of 2 and more are open to anyone by convention.
TEST(ShmSink, UnitsZeroAndOneRefuseASegmentOthersCouldWrite) {
    struct Case {
        int unit;
        int premadeMode; // 0: no segment yet
        unsigned premadeOwner;
        const char *refusal; // nullptr: attached
    };
    const Case cases[] = {
        {0, 0, 0, nullptr},
        {1, 0600, 0, nullptr},
        {0, 0666, 0, "refused: the segment is open to others (mode 0666)"},
        {1, 0620, 0, "refused: the segment is open to others (mode 0620)"},
        {0, 0600, 65534, "refused: the segment is owned by "},
        {2, 0666, 0, nullptr},
    };
    // Keys of this process alone, far from those of the real units.
    const int keyBase = 0x7d000000 + (static_cast<int>(::getpid()) & 0xffff) * 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.unit) + " " + std::to_string(c.premadeMode));
        const key_t key = keyBase + c.unit;
        const auto remove = [key] {
            const int id = ::shmget(key, 0, 0);
            if (id >= 0) ::shmctl(id, IPC_RMID, nullptr);
        };
        remove();
        if (c.premadeMode != 0) {
            const int id = ::shmget(key, sizeof(TShmTime), IPC_CREAT | c.premadeMode);
            ASSERT_GE(id, 0);
            if (c.premadeOwner != ::geteuid()) {
                if (::geteuid() != 0)
                    GTEST_SKIP() << "handing a segment to another user needs root";
                shmid_ds info{};
                ASSERT_EQ(::shmctl(id, IPC_STAT, &info), 0);
                info.shm_perm.uid = c.premadeOwner;
                ASSERT_EQ(::shmctl(id, IPC_SET, &info), 0);
            }
        }
        std::vector<std::string> log;
        {
            TShmSink sink(
                c.unit, [&log](TLogLevel, const std::string &line) { log.push_back(line); },
                keyBase);
            EXPECT_EQ(sink.Attached(), c.refusal == nullptr) << sink.LastError();
            if (c.refusal) {
                const std::string prefix = "shared memory unit " + std::to_string(c.unit) + ": ";
                EXPECT_EQ(sink.LastError().rfind(prefix + c.refusal, 0), 0u) << sink.LastError();
                EXPECT_NE(sink.LastError().find("use a unit of 2 or more"), std::string::npos);
                EXPECT_EQ(log, std::vector<std::string>{sink.LastError()});
            }
        }
        remove();
    }
}

TEST(ShmSink, ASegmentMadeByAnotherUserIsRefusedWhoeverOwnsItNow) {
    // Its maker may still write it even after handing it to root: the kernel lets the creator in.
    EXPECT_NE(ShmSegmentRefusal(0, 0, 1000, 0600, 0).find("the segment is made by "),
              std::string::npos);
    EXPECT_NE(ShmSegmentRefusal(1, 1000, 0, 0600, 0).find("the segment is owned by "),
              std::string::npos);
    // The service's own user, or root, with no bits for others: used.
    EXPECT_EQ(ShmSegmentRefusal(0, 120, 120, 0600, 120), "");
    EXPECT_EQ(ShmSegmentRefusal(0, 0, 0, 0600, 120), "");
    EXPECT_EQ(ShmSegmentRefusal(2, 1000, 1000, 0666, 0), "");
    EXPECT_EQ(ShmSegmentRefusal(0, 0, 0, 0604, 0),
              "shared memory unit 0: refused: the segment is open to others (mode 0604), but "
              "units 0 and 1 are for root's time service alone, and anyone who can write it "
              "could feed it the time; remove the segment (ipcrm -M 0x4e545030) and start dcf77d "
              "before ntpd, or use a unit of 2 or more");
}
