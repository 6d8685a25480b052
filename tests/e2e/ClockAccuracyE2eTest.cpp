// The clock is set to within 10 ms of the signal, in real time: the window, the real serial
// component and the Qt poll timer on the fake modem-line device, and the real clock helper in a
// dry run, which reports the instant it would set at the moment it would set it and sets nothing.
// Two whole minutes and a second 0 are needed, so this takes about 2 minutes 10 seconds.

#include "ClockHelperSetter.h"
#include "Dcf77Platform.h"
#include "FakeModemDevice.h"
#include "GeneratedSignal.h"
#include "PortComboBox.h"
#include "uDCF77Form.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// The fake device's own clock, on which its script runs from the open.
std::int64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1'000'000;
}

// What the helper would have done: set the clock to UnixNs at the monotonic time AtMonotonicNs.
struct TDrySetting {
    std::int64_t UnixNs;
    std::int64_t AtMonotonicNs;
};

// Reads "... (1783425720.003456789) at monotonic time 81234.000500000" from a dry run's report.
std::optional<TDrySetting> ParseDryRun(const std::string &report) {
    long long unixS = 0, unixFraction = 0, monoS = 0, monoFraction = 0;
    const std::size_t open = report.find('(');
    if (open == std::string::npos ||
        std::sscanf(report.c_str() + open, "(%lld.%9lld) at monotonic time %lld.%9lld", &unixS,
                    &unixFraction, &monoS, &monoFraction) != 4)
        return std::nullopt;
    return TDrySetting{unixS * 1'000'000'000 + unixFraction, monoS * 1'000'000'000 + monoFraction};
}

// The real serial component, noting when RTS is first raised: the fake device logs that moment
// in milliseconds since its open, and the two together tell when the script began.
class TRtsTimedSerial : public TSerialComponent {
public:
    TRtsTimedSerial(std::unique_ptr<TSerialComponent> inner, std::int64_t &rtsAt)
        : FInner(std::move(inner)), FRtsAt(rtsAt) {
        FInner->OnStatus = [this](TSerialComponent *, THookSerialReason reason,
                                  const std::string &value) { ReportStatus(reason, value); };
    }
    void Connect(const std::string &port) override { FInner->Connect(port); }
    void SetRTS(bool active) override {
        if (active && FRtsAt == 0) FRtsAt = MonotonicMs();
        FInner->SetRTS(active);
    }
    void SetDTR(bool active) override { FInner->SetDTR(active); }
    void CloseSocket() override { FInner->CloseSocket(); }
    std::string LastError() const override { return FInner->LastError(); }
    bool IsOpen() const override { return FInner->IsOpen(); }
    bool CTS() override { return FInner->CTS(); }
    bool DSR() override { return FInner->DSR(); }
    bool Carrier() override { return FInner->Carrier(); }
    bool Ring() override { return FInner->Ring(); }

private:
    std::unique_ptr<TSerialComponent> FInner;
    std::int64_t &FRtsAt;
};

// Milliseconds from the device's open to the first raising of RTS, from the device's log.
std::optional<std::int64_t> LoggedRtsAfterOpenMs() {
    QFile log(QString::fromLocal8Bit(qgetenv("DCF77_FAKE_LOG")));
    if (!log.open(QIODevice::ReadOnly)) return std::nullopt;
    while (!log.atEnd()) {
        const QString line = QString::fromLatin1(log.readLine()).trimmed();
        if (line.section(' ', 1).startsWith("RTS 1")) return line.section(' ', 0, 0).toLongLong();
    }
    return std::nullopt;
}

} // namespace

TEST(ClockAccuracyE2e, ClockIsSetToTheSignalWithinTenMilliseconds) {
    ASSERT_TRUE(TFakeModemDevice::Loaded());
    TFakeModemDevice device;
    device.SetScript(GeneratedCapture(kE2eStartUnixMs, 150));

    std::mutex answerMutex;
    std::optional<TClockSetResult> answer; // given on the helper's worker thread
    TMainFormServices services;
    std::int64_t rtsAt = 0;
    services.Platform = SystemDcf77Platform();
    services.OpenSettings = {}; // DCF77, as always; the user's settings left alone
    services.Platform.NewSerial = [&rtsAt](const std::string &name) {
        return std::make_unique<TRtsTimedSerial>(SystemDcf77Platform().NewSerial(name), rtsAt);
    };
    const QString port = QString::fromStdString(device.Path());
    services.ListSerialPorts = [port] { return QStringList{port}; };
    auto helper =
        std::make_shared<TClockHelperSetter>(TClockHelperCall{{DCF77_SETCLOCK_PATH, "--dry-run"}});
    services.SetClock = [&, helper](const TClockRequest &request, TClockDone done) {
        helper->Request(request, [&, done](const TClockSetResult &result) {
            {
                const std::lock_guard lock(answerMutex);
                answer = result;
            }
            done(result);
        });
    };
    TMainForm form(std::move(services));
    form.cbUpdateSystem->click();
    form.cbPort->RefreshItems();
    form.cbPort->setCurrentIndex(form.cbPort->findText(port));

    form.cbPortChange();
    ASSERT_TRUE(form.Dcf77()->PortOpen());
    const std::optional<std::int64_t> rtsAfterOpen = LoggedRtsAfterOpenMs();
    ASSERT_TRUE(rtsAfterOpen.has_value());
    // Both clocks count whole milliseconds, so this is right to within 2 ms.
    const std::int64_t openedAt = rtsAt - *rtsAfterOpen;

    QEventLoop loop;
    QTimer check;
    const QDeadlineTimer guard(200'000);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        const std::lock_guard lock(answerMutex);
        if (answer || guard.hasExpired()) loop.quit();
    });
    check.start(10);
    loop.exec();
    const std::lock_guard lock(answerMutex);
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->Ok) << answer->Error;
    const std::optional<TDrySetting> setting = ParseDryRun(answer->Report);
    ASSERT_TRUE(setting.has_value()) << answer->Report;

    // The minute it was set from: the second whole frame's, which begins two minutes in.
    const std::int64_t minuteNs = (kE2eMinuteUnixS + 120) * 1'000'000'000;
    EXPECT_EQ(setting->UnixNs / 60'000'000'000 * 60'000'000'000, minuteNs);
    // The signal's own instant at the moment the helper would have set the clock.
    const std::int64_t truthNs =
        kE2eStartUnixMs * 1'000'000 + (setting->AtMonotonicNs - openedAt * 1'000'000);
    const double errorMs = static_cast<double>(setting->UnixNs - truthNs) / 1e6;
    std::printf("clock set %.3f ms off the signal (%s)\n", errorMs, answer->Report.c_str());
    EXPECT_LE(std::abs(errorMs), 10.0);
}
