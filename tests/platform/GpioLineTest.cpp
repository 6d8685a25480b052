// The GPIO line source on the preloaded fake GPIO chip: the line requested and found as asked,
// each edge at the kernel's own timestamp (to the nanosecond, between the milliseconds), a
// bounce shorter than the debounce period gone, a removed chip told, and the linked decoder on
// its poll thread getting every bit while it waits for the line's changes.

#include "GpioLine.h"
#include "Dcf77Link.h"
#include "Dcf77Platform.h"
#include "FakeGpioChip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

bool FakeChipLoaded() {
    TFakeGpioChip chip;
    TGpioLine line;
    line.Connect(chip.LineSpec());
    return line.IsOpen();
}

// The edges taken once the script has played: the first is the level at the start.
std::vector<TLineEdge> EdgesOf(TGpioLine &line, int waitMs) {
    std::vector<TLineEdge> edges;
    EXPECT_EQ(line.StartEdgeWaiting([](bool, std::int64_t) {}), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    edges = line.TakeEdges().Edges;
    line.StopEdgeWaiting();
    return edges;
}

class GpioLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FakeChipLoaded()) << "the fake GPIO chip is not preloaded";
    }
};

} // namespace

TEST_F(GpioLine, EachEdgeComesAtItsOwnInstantAsTheOptionsAsk) {
    // A 100.3125 ms pulse, a bounce of 0.8 ms, a 199.9999 ms pulse; the line rests low first.
    const QByteArray script = "0 0\n"
                              "50.0001 1\n150.3126 0\n"
                              "300 1\n300.8 0\n"
                              "400.25 1\n600.2499 0\n";
    struct TCase {
        const char *Name;
        TGpioOptions Options;
        std::vector<std::int64_t> Ns; // from the first edge on
        std::vector<std::uint8_t> Masks;
    };
    const std::int64_t bounce = 300'000'000 - 50'000'100;
    const TCase cases[] = {
        {"plain",
         {},
         {0, 100'312'500, bounce, bounce + 800'000, 350'249'900, 550'249'800},
         {0, LineCTS, 0, LineCTS, 0, LineCTS, 0}},
        {"active-low",
         {.ActiveLow = true},
         {0, 100'312'500, bounce, bounce + 800'000, 350'249'900, 550'249'800},
         {LineCTS, 0, LineCTS, 0, LineCTS, 0, LineCTS}},
        // The bounce is no edge, and the others keep their instants, stamped at the end of
        // the period and moved back by it.
        {"debounced",
         {.DebounceUs = 2000},
         {0, 100'312'500, 350'249'900, 550'249'800},
         {0, LineCTS, 0, LineCTS, 0}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeGpioChip chip;
        chip.SetScript(script);
        TGpioLine line(c.Options);
        line.Connect(chip.LineSpec());
        ASSERT_TRUE(line.IsOpen()) << line.LastError();
        EXPECT_EQ(line.Device(), chip.Name() + ":17");
        const std::vector<TLineEdge> edges = EdgesOf(line, 800);
        ASSERT_EQ(edges.size(), c.Masks.size());
        for (std::size_t i = 0; i < edges.size(); ++i)
            EXPECT_EQ(edges[i].Mask, c.Masks[i]) << i;
        for (std::size_t i = 1; i < edges.size(); ++i)
            EXPECT_EQ(edges[i].Ns - edges[1].Ns, c.Ns[i - 1]) << i;
    }
}

TEST_F(GpioLine, TheLineIsListedAndFoundByItsName) {
    TFakeGpioChip chip;
    const std::vector<TGpioLineEntry> lines = ListGpioLines({chip.Path()});
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[17].Address, chip.Name() + ":17");
    EXPECT_EQ(lines[17].Name, "GPIO17");
    EXPECT_TRUE(IsGpioLineSpec(lines[17].Address + " " + lines[17].Name));
    EXPECT_TRUE(IsGpioLineSpec("GPIO17"));
    EXPECT_FALSE(IsGpioLineSpec("/dev/ttyUSB0"));
    EXPECT_FALSE(IsGpioLineSpec("COM3"));

    TGpioLine line;
    line.Connect(chip.Path() + ":GPIO17 ignored");
    EXPECT_TRUE(line.IsOpen()) << line.LastError();
    EXPECT_EQ(line.Device(), chip.Name() + ":17");
    line.CloseSocket();
    EXPECT_EQ(chip.Events(),
              (std::vector<std::string>{"request 17 flags=34 debounce=0", "release 17"}));
}

TEST_F(GpioLine, ARemovedChipFailsTheWaitAndTheReads) {
    TFakeGpioChip chip;
    chip.ArmVanishing();
    TGpioLine line;
    line.Connect(chip.LineSpec());
    ASSERT_TRUE(line.IsOpen());
    std::mutex lock;
    std::condition_variable told;
    bool failed = false;
    ASSERT_EQ(line.StartEdgeWaiting([&](bool f, std::int64_t) {
        const std::lock_guard<std::mutex> hold(lock);
        failed = failed || f;
        told.notify_all();
    }),
              "");
    chip.Vanish();
    std::unique_lock<std::mutex> hold(lock);
    EXPECT_TRUE(told.wait_for(hold, std::chrono::seconds(5), [&] { return failed; }));
    hold.unlock();
    const std::string gone = chip.Name() + ":17: the GPIO chip is gone";
    EXPECT_EQ(line.EdgeFailure().rfind(gone, 0), 0u) << line.EdgeFailure();
    EXPECT_FALSE(line.CTS());
    EXPECT_EQ(line.LastError(), chip.Name() + ":17: the GPIO chip is gone (No such device)");
}

// The window's path: the decoder on its poll thread waits for the line's changes, and gets
// the bits as it does on a serial port (Dcf77LinkOnThread's script).
TEST_F(GpioLine, TheLinkedDecoderWaitsForTheLinesChangesAndGetsEveryBit) {
    TFakeGpioChip chip;
    QByteArray script = "0 0\n";
    for (int second = 0; second < 8; ++second)
        script += QByteArray::number(second * 1000 + 300) + ".417 1\n" +
                  QByteArray::number(second * 1000 + (second % 2 ? 500 : 400)) + ".0833 0\n";
    chip.SetScript(script);
    std::mutex lock;
    std::condition_variable woken;
    bool pending = false;
    std::vector<std::string> log;
    std::vector<int> bits;
    {
        TDcf77Link link(TShortStr<255>(chip.LineSpec() + " GPIO17"), true,
                        SystemDcf77Platform([&](const std::string &line) {
                            const std::lock_guard<std::mutex> hold(lock);
                            log.push_back(line);
                        }),
                        [&] {
                            const std::lock_guard<std::mutex> hold(lock);
                            pending = true;
                            woken.notify_all();
                        });
        ASSERT_TRUE(link.PortOpen()) << link.OpenError();
        link.OnData = [&](const TDcf77FrameEvent &event) {
            if (event.Data.Status == StatusNewBit)
                bits.push_back(event.Data.Datas[event.Data.DataNbr].Value);
        };
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (bits.size() < 8) {
            std::unique_lock<std::mutex> hold(lock);
            ASSERT_TRUE(woken.wait_until(hold, guard, [&] { return pending; }));
            pending = false;
            hold.unlock();
            link.Deliver();
        }
    }
    EXPECT_EQ(bits, (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log.front().find("; waits for line changes"), std::string::npos) << log.front();
    EXPECT_EQ(chip.Events().back(), "release 17");
}
