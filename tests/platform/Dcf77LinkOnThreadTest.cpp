// A linked decoder on its own poll thread with the real serial component on the preloaded fake
// modem-line device: everything of the port happens on the poll thread, and the owner gets the
// events on its own thread, in order, when it delivers them after a wake-up.

#include "Dcf77Link.h"
#include "Dcf77Platform.h"
#include "FakeGpioChip.h"
#include "FakeModemDevice.h"
#include "GeneratedSignal.h"
#include "LinkOwner.h"
#include "RealScript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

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

// What the decoder said, without the ticks at which it said it: each bit with its validity,
// each minute mark with the minute it decoded, each frame given up.
std::vector<std::string> DecoderSaid(const std::vector<TDcf77FrameEvent> &frames) {
    std::vector<std::string> said;
    for (const TDcf77FrameEvent &event : frames) {
        const TDcf77Rec &frame = event.Data;
        const TDcf77TimeRec &time = event.Time;
        char line[96];
        if (frame.Status == StatusNewBit)
            std::snprintf(line, sizeof line, "bit %d valid %d value %d", frame.DataNbr,
                          frame.Datas[frame.DataNbr].Valid, frame.Datas[frame.DataNbr].Value);
        else if (frame.Status == StatusComplete)
            std::snprintf(line, sizeof line, "complete %04u-%02u-%02u %02u:%02u ok %d%d%d%d",
                          time.Year, time.Month, time.Day, time.Hour, time.Minute, time.MinuteOk,
                          time.HourOk, time.DateOk, time.AllOk);
        else
            std::snprintf(line, sizeof line, "status %d", frame.Status);
        said.emplace_back(line);
    }
    return said;
}

// The same line changes on a GPIO line (the kernel's timestamps) and on a serial port's modem
// line (the driver's wake-ups): the decoder on its 5 ms grid says the same on both. Both play
// at once, each delivered on a thread of its own, until each has decoded the minute it is for.
TEST_F(Dcf77LinkOnThread, AGpioLineAndASerialPortGiveTheDecoderTheSameEvents) {
    struct Case {
        const char *name;
        QByteArray script;
        bool minuteDecodes; // the frame that ends the run: 14:01 CEST for the generated one
    };
    TRealScript real;
    std::string error;
    // From 8 s before a minute mark to just past the next one: one whole frame.
    ASSERT_TRUE(RealScript(0, real, error, 57, 72)) << error;
    const Case cases[] = {
        {"the real recording", real.Script, false},
        {"generated, edges between the milliseconds",
         GeneratedEdgeCapture(kE2eStartUnixMs, 70, 0.3, 0.8), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFakeModemDevice device;
        TFakeGpioChip chip;
        device.SetScript(c.script);
        chip.SetScript(c.script);
        TOwner serialOwner, gpioOwner;
        // The minute mark that ends the whole frame, and two bits of the next.
        auto frameEnded = [](TOwner &owner) {
            return [&owner] {
                int bitsSince = -1;
                for (const TDcf77FrameEvent &e : owner.Frames)
                    if (e.Data.Status == StatusComplete)
                        bitsSince = 0;
                    else if (e.Data.Status == StatusNewBit && bitsSince >= 0)
                        ++bitsSince;
                return bitsSince >= 2;
            };
        };
        bool serialDone = false, gpioDone = false;
        constexpr std::chrono::seconds kRun(90); // the frame ends 70 s after the start
        {
            TDcf77Link serial(TShortStr<255>(device.Path()), true, SystemDcf77Platform({}),
                              serialOwner.Wake());
            TDcf77Link gpio(TShortStr<255>(chip.LineSpec() + " GPIO17"), true,
                            SystemDcf77Platform({}), gpioOwner.Wake());
            ASSERT_TRUE(serial.PortOpen()) << serial.OpenError();
            ASSERT_TRUE(gpio.PortOpen()) << gpio.OpenError();
            serialOwner.Attach(serial);
            gpioOwner.Attach(gpio);
            std::thread serialThread([&] {
                serialDone = serialOwner.DeliverUntil(serial, frameEnded(serialOwner), kRun);
            });
            gpioDone = gpioOwner.DeliverUntil(gpio, frameEnded(gpioOwner), kRun);
            serialThread.join();
        }
        const std::vector<std::string> serialSaid = DecoderSaid(serialOwner.Frames);
        const std::vector<std::string> gpioSaid = DecoderSaid(gpioOwner.Frames);
        auto tail = [](const std::vector<std::string> &said) {
            std::string text;
            for (std::size_t i = said.size() > 70 ? said.size() - 70 : 0; i < said.size(); ++i)
                text += said[i] + "\n";
            return text;
        };
        ASSERT_TRUE(serialDone) << tail(serialSaid);
        ASSERT_TRUE(gpioDone) << tail(gpioSaid);
        EXPECT_EQ(gpioSaid, serialSaid);
        // The clean signal's whole frame decodes; the real one's has the recording's faults.
        if (c.minuteDecodes) {
            EXPECT_NE(std::find_if(serialSaid.begin(), serialSaid.end(),
                                   [](const std::string &line) {
                                       return line.rfind("complete", 0) == 0 &&
                                              line.find(" 14:01 ok 1111") != std::string::npos;
                                   }),
                      serialSaid.end())
                << tail(serialSaid);
        }
        EXPECT_GE(std::count_if(serialSaid.begin(), serialSaid.end(),
                                [](const std::string &line) { return line.rfind("bit", 0) == 0; }),
                  60);
    }
}

} // namespace
