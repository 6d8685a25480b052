#include "ModemLineWaiter.h"

#include "FakeModemDevice.h"
#include "PollThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

class ModemLineWaiter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TFakeModemDevice::Loaded())
            << "the fake modem device must be preloaded (LD_PRELOAD)";
    }
    void TearDown() override {
        if (FFd >= 0) ::close(FFd);
    }
    int Open(const TFakeModemDevice &device) {
        FOpenedNs = TMonotonicClock::System().Now();
        FFd = ::open(device.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return FFd;
    }
    // What the waiter queued, once it holds `count` changes or two seconds have passed.
    std::vector<TLineEdge> Collect(TModemLineWaiter &waiter, std::size_t count) {
        std::vector<TLineEdge> edges;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (edges.size() < count && std::chrono::steady_clock::now() < giveUp) {
            for (const TLineEdge &edge : waiter.Take().Edges)
                edges.push_back(edge);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return edges;
    }

    int FFd = -1;
    std::int64_t FOpenedNs = 0;
};

} // namespace

TEST_F(ModemLineWaiter, QueuesEachChangeStampedNoEarlierThanItsSubMillisecondInstant) {
    TFakeModemDevice device;
    device.SetScript("1000 0\n1100.25 1\n1200.5 0\n1300.75 2\n");
    ASSERT_GE(Open(device), 0);
    ASSERT_EQ(TModemLineWaiter::Unsupported(FFd), "");
    const int waitsBefore = TFakeModemDevice::WaitRequests();
    // The owner is told each change's own instant, by which it plans its next step.
    std::mutex lock;
    std::vector<std::int64_t> notified;
    TModemLineWaiter waiter(FFd, TMonotonicClock::System().Now,
                            [&](bool failed, std::int64_t changeNs) {
                                const std::lock_guard<std::mutex> guard(lock);
                                if (!failed && changeNs >= 0) notified.push_back(changeNs);
                            });
    const std::vector<TLineEdge> edges = Collect(waiter, 4);
    ASSERT_EQ(edges.size(), 4u);
    {
        const std::lock_guard<std::mutex> guard(lock);
        std::vector<std::int64_t> queued;
        for (const TLineEdge &edge : edges)
            queued.push_back(edge.Ns);
        EXPECT_EQ(notified, queued);
    }
    const std::uint8_t masks[] = {0, LineCTS, 0, LineDSR};
    const std::int64_t scriptedNs[] = {0, 100'250'000, 200'500'000, 300'750'000};
    for (std::size_t i = 0; i < edges.size(); ++i) {
        EXPECT_EQ(edges[i].Mask, masks[i]) << "change " << i;
        EXPECT_GE(edges[i].Ns - FOpenedNs, scriptedNs[i]) << "change " << i;
        // Well before the next change: the waiter woke for this one, not for a later one.
        EXPECT_LT(edges[i].Ns - FOpenedNs, scriptedNs[i] + 50'000'000) << "change " << i;
        if (i > 0) {
            EXPECT_GT(edges[i].Ns, edges[i - 1].Ns);
        }
    }
    // It slept in the driver rather than polling: a few waits, not one per millisecond.
    const int waits = TFakeModemDevice::WaitRequests() - waitsBefore;
    EXPECT_GE(waits, 3);
    EXPECT_LE(waits, 10);
    EXPECT_EQ(waiter.Failure(), "");
    EXPECT_EQ(waiter.CrossCheck(), TModemLineWaiter::TCheck::Agrees);
}

TEST_F(ModemLineWaiter, TakeSaysThroughWhenNoChangeIsMissing) {
    TFakeModemDevice device;
    device.SetScript("0 0\n");
    ASSERT_GE(Open(device), 0);
    TModemLineWaiter waiter(FFd, TMonotonicClock::System().Now, {});
    ASSERT_EQ(Collect(waiter, 1).size(), 1u);
    const std::int64_t before = TMonotonicClock::System().Now();
    const TModemLineWaiter::TTaken taken = waiter.Take();
    EXPECT_TRUE(taken.Edges.empty());
    EXPECT_GE(taken.CompleteThroughNs, before);
}

TEST_F(ModemLineWaiter, ADriverThatCannotWaitIsToldApartBeforehand) {
    TFakeModemDevice device;
    device.RefuseLineWaits();
    ASSERT_GE(Open(device), 0);
    EXPECT_EQ(TModemLineWaiter::Unsupported(FFd),
              "the driver counts no line changes (Invalid argument)");
}

// The driver takes the wait but never returns from it: the direct reads find a level (and counts)
// that no change announced, twice with nothing reported between, and the stop still ends the
// wait.
TEST_F(ModemLineWaiter, ADriverThatNeverWakesFailsTheCrossCheckAndStillStops) {
    TFakeModemDevice device;
    device.NeverEndLineWaits();
    device.SetScript("0 0\n500 1\n");
    ASSERT_GE(Open(device), 0);
    ASSERT_EQ(TModemLineWaiter::Unsupported(FFd), "");
    auto waiter = std::make_unique<TModemLineWaiter>(FFd, TMonotonicClock::System().Now, nullptr);
    const std::vector<TLineEdge> first = Collect(*waiter, 1);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(first[0].Mask, 0) << "the lines as they were before the change";
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // Once might be a change on its way.
    EXPECT_EQ(waiter->CrossCheck(), TModemLineWaiter::TCheck::Suspect);
    EXPECT_EQ(waiter->CrossCheck(), TModemLineWaiter::TCheck::Silent);
    waiter.reset(); // returns: the wait was interrupted
    EXPECT_EQ(device.Events().back(), "open");
}

TEST_F(ModemLineWaiter, AVanishedDeviceEndsTheWaitWithAFailure) {
    TFakeModemDevice device;
    device.ArmVanishing();
    device.SetScript("0 1\n");
    ASSERT_GE(Open(device), 0);
    std::atomic<int> notified{0};
    TModemLineWaiter waiter(FFd, TMonotonicClock::System().Now,
                            [&notified](bool, std::int64_t) { ++notified; });
    ASSERT_EQ(Collect(waiter, 1).size(), 1u);
    device.Vanish();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (waiter.Failure().empty() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(waiter.Failure(), "Input/output error");
    EXPECT_GE(notified, 2); // the first lines, then the failure
}
