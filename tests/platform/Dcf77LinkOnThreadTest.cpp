// A linked decoder on its own poll thread with the real serial component on the preloaded fake
// modem-line device: everything of the port happens on the poll thread, and the owner gets the
// events on its own thread, in order, when it delivers them after a wake-up.

#include "Dcf77Link.h"
#include "Dcf77Platform.h"
#include "FakeModemDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

// The owner's side: wake-ups from the poll thread, and the events delivered on this thread.
struct TOwner {
    // Guards Pending alone. The lists below are filled by the handlers, which run inside Deliver
    // on the owner's thread, so they need no lock.
    std::mutex Lock;
    std::condition_variable Woken;
    bool Pending = false;
    std::vector<std::string> Texts;
    std::vector<std::uint8_t> Lines;
    std::vector<TDcf77FrameEvent> Frames;
    // Filled by each handler, so that a test can show that no event was handled on the poll
    // thread.
    std::set<std::thread::id> HandlerThreads;

    // Runs on the poll thread and only sets a flag, so several wake-ups before the next delivery
    // merge into one. It keeps a pointer to this owner, which must therefore outlive the link; the
    // tests declare the owner first.
    std::function<void()> Wake() {
        return [this] {
            const std::lock_guard<std::mutex> hold(Lock);
            Pending = true;
            Woken.notify_all();
        };
    }
    void Attach(TDcf77Link &link) {
        link.OnPortStatus = [this](const std::string &text) {
            HandlerThreads.insert(std::this_thread::get_id());
            Texts.push_back(text);
        };
        link.OnModemLines = [this](std::uint8_t lines) {
            HandlerThreads.insert(std::this_thread::get_id());
            Lines.push_back(lines);
        };
        link.OnData = [this](const TDcf77FrameEvent &event) {
            HandlerThreads.insert(std::this_thread::get_id());
            Frames.push_back(event);
        };
    }
    // Delivers after each wake-up until done() holds; the guard only keeps a broken test from
    // hanging.
    bool DeliverUntil(TDcf77Link &link, const std::function<bool()> &done) {
        // One deadline for the whole loop: a steady stream of wake-ups does not extend it.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            std::unique_lock<std::mutex> hold(Lock);
            if (!Woken.wait_until(hold, guard, [this] { return Pending; })) return false;
            // Cleared before Deliver, so a wake-up that arrives during the delivery sets it again
            // and leads to another round. Clearing it afterwards could lose that wake-up.
            Pending = false;
            // Released before delivering, because the poll thread needs this lock in order to wake
            // the owner and would otherwise wait for the handlers.
            hold.unlock();
            link.Deliver();
        }
        return true;
    }
};

// The real serial component, noting the thread of every call made to it.
class TThreadNotingSerial : public TSerialComponent {
public:
    TThreadNotingSerial(std::unique_ptr<TSerialComponent> inner, std::mutex &lock,
                        std::set<std::thread::id> &threads)
        : FInner(std::move(inner)), FLock(lock), FThreads(threads) {
        Note();
        // The inner component's reports are passed on as this object's own, since the link knows
        // only the wrapper.
        FInner->OnStatus = [this](TSerialComponent *, THookSerialReason reason,
                                  const std::string &value) { ReportStatus(reason, value); };
    }
    ~TThreadNotingSerial() override {
        Note();
        // The inner component reports a close while it is destroyed. Ending it here, with this
        // object still whole, lets that report get through.
        FInner.reset();
    }
    // The comma operator evaluates from left to right, so the thread is noted before the call is
    // passed on, here and in the methods below.
    void Connect(const std::string &port) override { Note(), FInner->Connect(port); }
    void SetRTS(bool active) override { Note(), FInner->SetRTS(active); }
    void SetDTR(bool active) override { Note(), FInner->SetDTR(active); }
    void CloseSocket() override { Note(), FInner->CloseSocket(); }
    std::string LastError() const override { return Note(), FInner->LastError(); }
    bool IsOpen() const override { return Note(), FInner->IsOpen(); }
    bool CTS() override { return Note(), FInner->CTS(); }
    bool DSR() override { return Note(), FInner->DSR(); }
    bool Carrier() override { return Note(), FInner->Carrier(); }
    bool Ring() override { return Note(), FInner->Ring(); }

private:
    // Const so that LastError and IsOpen can use it; the lock and the set are references to the
    // test's objects and can still be changed.
    void Note() const {
        const std::lock_guard<std::mutex> hold(FLock);
        FThreads.insert(std::this_thread::get_id());
    }
    std::unique_ptr<TSerialComponent> FInner;
    std::mutex &FLock;
    std::set<std::thread::id> &FThreads;
};

class Dcf77LinkOnThread : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(TFakeModemDevice::Loaded()); }
};

TEST_F(Dcf77LinkOnThread, ThePortIsMadeUsedAndClosedOnThePollThreadOnly) {
    TFakeModemDevice device;
    device.SetScript("0 0\n20 1\n40 0\n");
    std::mutex lock;
    std::set<std::thread::id> serialThreads;
    TDcf77Platform platform = SystemDcf77Platform({});
    // The original factory is copied into the lambda before the assignment replaces it. Reached
    // through the reference to platform, it would be the lambda itself, calling itself without
    // end.
    platform.NewSerial = [&, make = platform.NewSerial](const std::string &port) {
        return std::make_unique<TThreadNotingSerial>(make(port), lock, serialThreads);
    };
    TOwner owner;
    {
        TDcf77Link link(TShortStr<255>(device.Path()), true, platform, owner.Wake());
        EXPECT_TRUE(link.PortOpen());
        owner.Attach(link);
        // The script gives three states: inactive, CTS from 20 ms, and inactive again from 40 ms.
        ASSERT_TRUE(owner.DeliverUntil(link, [&] { return owner.Lines.size() >= 3; }));
    }
    // Compared after the link is destroyed, when releasing the lines and closing the port are
    // done.
    EXPECT_EQ(device.Events(),
              (std::vector<std::string>{"open", "RTS 1 crtscts=0", "DTR 1 crtscts=0",
                                        "DTR 0 crtscts=0", "RTS 0 crtscts=0", "close"}));
    // The port was opened before the handlers were attached, and no Connect text is expected; the
    // two Close texts come while the link is destroyed.
    EXPECT_EQ(owner.Texts, std::vector<std::string>(2, "Close " + device.Path()));
    EXPECT_EQ(owner.Lines, (std::vector<std::uint8_t>{0, LineCTS, 0}));
    const std::lock_guard<std::mutex> hold(lock);
    // A single entry covers the making, each call and the destruction of the component, all noted
    // in the same set.
    ASSERT_EQ(serialThreads.size(), 1u);
    EXPECT_NE(*serialThreads.begin(), std::this_thread::get_id());
    EXPECT_EQ(owner.HandlerThreads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(Dcf77LinkOnThread, FrameEventsArriveInOrderWithWhatTheDecoderKnew) {
    TFakeModemDevice device;
    // Two pulses of 100 ms, one second apart; in DCF77 a pulse of that length is a 0 and one of
    // 200 ms a 1.
    device.SetScript("0 0\n300 1\n400 0\n1300 1\n1400 0\n");
    TOwner owner;
    TDcf77Link link(TShortStr<255>(device.Path()), true, SystemDcf77Platform({}), owner.Wake());
    owner.Attach(link);
    auto bits = [&] {
        return std::count_if(owner.Frames.begin(), owner.Frames.end(),
                             [](const auto &event) { return event.Data.Status == StatusNewBit; });
    };
    ASSERT_TRUE(owner.DeliverUntil(link, [&] { return bits() == 2; }));
    // Nothing since start-up: the first step gives the frame up at once.
    EXPECT_EQ(owner.Frames.front().Data.Status, StatusLost);
    int second = 0;
    for (std::size_t i = 1; i < owner.Frames.size(); ++i) {
        const TDcf77FrameEvent &event = owner.Frames[i];
        // The signed difference of unsigned ticks stays right across a wrap: from 4294967290 to 5
        // it gives 11, not a huge step backwards.
        EXPECT_GE(static_cast<std::int32_t>(event.StepTick - owner.Frames[i - 1].StepTick), 0);
        if (event.Data.Status != StatusNewBit) continue;
        EXPECT_EQ(event.Data.DataNbr, second);
        EXPECT_EQ(event.Data.Datas[second].Valid, 1);
        EXPECT_EQ(event.Data.Datas[second].Value, 0);
        EXPECT_EQ(event.Time.Second, second);
        // Reported once the 250 ms timing window after the edge is over.
        EXPECT_GE(event.StepTick - event.PulseStartTick, 250u);
        ++second;
    }
    // Two equal masks in a row would mean that lines were reported without a change.
    for (std::size_t i = 1; i < owner.Lines.size(); ++i)
        EXPECT_NE(owner.Lines[i], owner.Lines[i - 1]);
}

TEST_F(Dcf77LinkOnThread, APortThatDoesNotOpenIsKnownWhenTheLinkIsMade) {
    const std::string port = TFakeModemDevice::AbsentPath();
    TOwner owner;
    {
        TDcf77Link link(TShortStr<255>(port), true, SystemDcf77Platform({}), owner.Wake());
        EXPECT_FALSE(link.PortOpen());
        // Both answers are there as soon as the constructor returns, before any event has been
        // delivered; the first frame event then repeats the reason.
        EXPECT_EQ(link.OpenError(), port + ": no such port");
        owner.Attach(link);
        ASSERT_TRUE(owner.DeliverUntil(link, [&] { return !owner.Frames.empty(); }));
        EXPECT_EQ(owner.Frames[0].PortError, port + ": no such port");
    }
    EXPECT_EQ(owner.Texts, std::vector<std::string>(2, "Close " + port));
}

// The driver waits for line changes, refuses to, or takes the wait and never wakes: the
// scheduling line names the mode, and the decoder gets every bit; a driver that never wakes is
// caught by the cross-check within seconds, said once, and polled from then on.
TEST_F(Dcf77LinkOnThread, EachDriverGivesTheSameBitsInTheModeItAllows) {
    struct Case {
        const char *name;
        void (*configure)(TFakeModemDevice &);
        std::vector<std::string> modeLines; // after the scheduling's own words
        std::size_t bitsDecoded;            // of the eight pulses
    };
    // The driver that never wakes may cost the first pulses until the cross-check notices, so only
    // four bits are demanded there.
    const Case cases[] = {
        {"waits", [](TFakeModemDevice &) {}, {"; waits for line changes"}, 8},
        {"refuses",
         [](TFakeModemDevice &device) { device.RefuseLineWaits(); },
         {"; polls every 5 ms (the driver counts no line changes (Invalid argument))"},
         8},
        {"never wakes",
         [](TFakeModemDevice &device) { device.NeverEndLineWaits(); },
         {"; waits for line changes",
          "dcf77-poll: a line showed a level that no change announced: polls every 5 ms from "
          "now on"},
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFakeModemDevice device;
        c.configure(device);
        QByteArray script = "0 0\n";
        // Even seconds get a pulse of 100 ms and odd ones 200 ms, so the bits alternate from 0.
        // Second 3 is active from 3300 to 3500 and reads as 1.
        for (int second = 0; second < 8; ++second)
            script += QByteArray::number(second * 1000 + 300) + " 1\n" +
                      QByteArray::number(second * 1000 + (second % 2 ? 500 : 400)) + " 0\n";
        device.SetScript(script);
        std::mutex lock;
        std::vector<std::string> log;
        TOwner owner;
        {
            TDcf77Link link(TShortStr<255>(device.Path()), true,
                            SystemDcf77Platform([&](const std::string &line) {
                                const std::lock_guard<std::mutex> hold(lock);
                                log.push_back(line);
                            }),
                            owner.Wake());
            owner.Attach(link);
            std::vector<int> bits;
            ASSERT_TRUE(owner.DeliverUntil(link, [&] {
                // The condition is evaluated again after each delivery and counts from the first
                // frame each time.
                bits.clear();
                for (const TDcf77FrameEvent &event : owner.Frames)
                    if (event.Data.Status == StatusNewBit)
                        bits.push_back(event.Data.Datas[event.Data.DataNbr].Value);
                // The size is tested first because end() - 4 needs at least four bits. The tail 0,
                // 1, 0, 1 shows that decoding has settled, even when earlier bits were lost.
                return bits.size() >= c.bitsDecoded &&
                       std::equal(bits.end() - 4, bits.end(), std::vector<int>{0, 1, 0, 1}.begin());
            }));
            if (c.bitsDecoded == 8) {
                EXPECT_EQ(bits, (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));
            }
        }
        EXPECT_EQ(owner.Lines.front(), 0);
        const std::lock_guard<std::mutex> hold(lock);
        ASSERT_EQ(log.size(), c.modeLines.size());
        const std::string &first = log.front();
        // Cuts off the scheduling words before the semicolon, so that only the wait mode is
        // compared.
        EXPECT_EQ(first.substr(first.find(';')), c.modeLines.front()) << first;
        EXPECT_EQ(first.rfind("dcf77-poll: ", 0), 0u) << first;
        for (std::size_t i = 1; i < log.size(); ++i)
            EXPECT_EQ(log[i], c.modeLines[i]);
        EXPECT_EQ(device.Events().back(), "close");
    }
}

} // namespace
