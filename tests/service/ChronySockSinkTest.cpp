// The chrony sink against a socket bound the way chronyd binds its "refclock SOCK": the
// datagram is chrony's struct, the offset adds to the time stamp to give the true second, and a
// missing or restarted chronyd costs one log line, not one per second.

#include "ChronySockSink.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// chronyd's side: a datagram socket bound at the path.
class TChronySide {
public:
    explicit TChronySide(const std::string &path) : FPath(path) {
        FSocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ::unlink(path.c_str());
        EXPECT_EQ(::bind(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }
    ~TChronySide() { ::close(FSocket); }
    std::optional<TChronySockSample> Receive() {
        TChronySockSample sample{};
        const ssize_t got = ::recv(FSocket, &sample, sizeof sample, 0);
        if (got != static_cast<ssize_t>(sizeof sample)) return std::nullopt;
        return sample;
    }

private:
    std::string FPath;
    int FSocket = -1;
};

struct TLogged {
    std::vector<std::string> Lines;
    TServiceLog Log() {
        return [this](TLogLevel, const std::string &line) { Lines.push_back(line); };
    }
};

TReferenceSample SampleOf(std::int64_t systemNs, std::int64_t utc) {
    TReferenceSample sample;
    sample.SystemNs = systemNs;
    sample.UtcSeconds = utc;
    return sample;
}

} // namespace

TEST(ChronySockSink, DatagramIsChronysSampleStruct) {
    // chrony checks the length before anything else: 40 bytes on a 64-bit machine.
    EXPECT_EQ(sizeof(TChronySockSample), sizeof(timeval) + sizeof(double) + 4 * sizeof(int));
    struct TCase {
        std::int64_t SystemNs, Utc;
        long Seconds, Microseconds;
        double Offset;
        TLeapWarning Leap;
    };
    const TCase cases[] = {
        {1'800'000'000'012'345'678, 1'800'000'000, 1'800'000'000, 12'345, -0.012345,
         TLeapWarning::None},
        {1'799'999'999'850'000'000, 1'800'000'000, 1'799'999'999, 850'000, 0.15,
         TLeapWarning::Insert},
    };
    for (const TCase &c : cases) {
        TReferenceSample sample = SampleOf(c.SystemNs, c.Utc);
        sample.Leap = c.Leap;
        const TChronySockSample out = MakeChronySockSample(sample);
        EXPECT_EQ(out.Time.tv_sec, c.Seconds);
        EXPECT_EQ(out.Time.tv_usec, c.Microseconds);
        EXPECT_NEAR(out.Offset, c.Offset, 1e-9);
        EXPECT_EQ(out.Pulse, 0);
        EXPECT_EQ(out.Leap, c.Leap == TLeapWarning::Insert ? 1 : 0);
        EXPECT_EQ(out.Magic, 0x534f434b);
    }
}

TEST(ChronySockSink, ReachesChronyAndOutlivesItsRestarts) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("dcf.sock").toStdString();
    TLogged logged;
    TChronySockSink sink(path, logged.Log());

    // chronyd not started yet: reported once for many seconds.
    for (int i = 0; i < 5; ++i)
        sink.Send(SampleOf(1'800'000'000'000'000'000 + i, 1'800'000'000));
    ASSERT_EQ(logged.Lines.size(), 1u);
    EXPECT_EQ(logged.Lines[0], "chrony socket " + path +
                                   ": no such socket - is chronyd running with \"refclock SOCK " +
                                   path + "\" in its configuration?");
    EXPECT_FALSE(sink.Delivered());
    EXPECT_EQ(sink.LastError(), logged.Lines[0]);

    {
        TChronySide chrony(path);
        sink.Send(SampleOf(1'800'000'000'002'000'000, 1'800'000'000));
        const std::optional<TChronySockSample> got = chrony.Receive();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->Time.tv_sec, 1'800'000'000);
        EXPECT_EQ(got->Time.tv_usec, 2000);
        EXPECT_NEAR(got->Offset, -0.002, 1e-9);
        EXPECT_TRUE(sink.Delivered());
        ASSERT_EQ(logged.Lines.size(), 2u);
        EXPECT_EQ(logged.Lines[1], "chrony socket " + path + ": sending");
    }
    // chronyd stopped: its socket file stays behind with nobody reading it.
    sink.Send(SampleOf(1'800'000'001'000'000'000, 1'800'000'001));
    sink.Send(SampleOf(1'800'000'002'000'000'000, 1'800'000'002));
    ASSERT_EQ(logged.Lines.size(), 3u);
    EXPECT_NE(logged.Lines[2].find("chronyd is not listening"), std::string::npos);

    // Restarted: it binds the path anew and gets the next sample.
    TChronySide restarted(path);
    sink.Send(SampleOf(1'800'000'003'000'000'000, 1'800'000'003));
    ASSERT_TRUE(restarted.Receive().has_value());
    EXPECT_EQ(logged.Lines.size(), 4u);
}

// The path is looked at when the sink is made, so that a wrong --chrony-sock is told at the
// start, not minutes later at the first sample; and told once, not again at that sample.
TEST(ChronySockSink, PathCheckedAtTheStart) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("dcf.sock").toStdString();
    const struct {
        const char *Name;
        std::function<void()> Prepare;
        std::string Warning; // empty: none
    } cases[] = {
        {"missing", [] {},
         "chrony socket " + path + ": no such socket - is chronyd running with \"refclock SOCK " +
             path + "\" in its configuration?"},
        {"a plain file", [&] { QFile(QString::fromStdString(path)).open(QIODevice::WriteOnly); },
         "chrony socket " + path +
             ": chronyd is not listening (stopped, or restarting; or the path is no socket)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ::unlink(path.c_str());
        c.Prepare();
        TLogged logged;
        TChronySockSink sink(path, logged.Log());
        ASSERT_EQ(logged.Lines, std::vector<std::string>{c.Warning});
        EXPECT_EQ(sink.LastError(), c.Warning);
        sink.Send(SampleOf(1'800'000'000'000'000'000, 1'800'000'000));
        EXPECT_EQ(logged.Lines.size(), 1u);
    }
    // chronyd already there: nothing to tell, and the sample arrives.
    ::unlink(path.c_str());
    TChronySide chrony(path);
    TLogged logged;
    TChronySockSink sink(path, logged.Log());
    EXPECT_TRUE(logged.Lines.empty());
    sink.Send(SampleOf(1'800'000'000'000'000'000, 1'800'000'000));
    EXPECT_TRUE(chrony.Receive().has_value());
    EXPECT_TRUE(logged.Lines.empty());
}
