// The clock is set to within 10 ms of the signal, in real time: the window, the real serial
// component and the Qt poll timer on the fake modem-line device, with a recording clock setter.
// Two whole minutes and a second 0 are needed, so this takes about 2 minutes 10 seconds.

#include "Dcf77Platform.h"
#include "FakeModemDevice.h"
#include "PortComboBox.h"
#include "SignalScript.h"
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
#include <optional>

namespace {

// The fake device's own clock, on which its script runs from the open.
std::int64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1'000'000;
}

struct TClockRequest {
    std::int64_t UnixMs;
    std::int64_t AtMonotonicMs;
};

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
    device.SetScript(SignalScript(150));

    std::optional<TClockRequest> request;
    TMainFormServices services;
    std::int64_t rtsAt = 0;
    services.Platform = SystemDcf77Platform();
    services.Platform.NewSerial = [&rtsAt](const std::string &name) {
        return std::make_unique<TRtsTimedSerial>(SystemDcf77Platform().NewSerial(name), rtsAt);
    };
    const QString port = QString::fromStdString(device.Path());
    services.ListSerialPorts = [port] { return QStringList{port}; };
    services.SetClock = [&request](std::int64_t unixMs) {
        request = TClockRequest{unixMs, MonotonicMs()};
        return TClockSetResult{true, {}};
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
        if (request || guard.hasExpired()) loop.quit();
    });
    check.start(10);
    loop.exec();
    ASSERT_TRUE(request.has_value());

    // The minute it was set from: the second whole frame's, which begins two minutes in.
    const std::int64_t minuteMs = (kFirstMinuteUnixS + 120) * 1000;
    EXPECT_EQ(request->UnixMs / 60'000 * 60'000, minuteMs);
    // The signal's own instant at the moment of the request.
    const std::int64_t truth = kScriptStartUnixMs + (request->AtMonotonicMs - openedAt);
    const std::int64_t error = request->UnixMs - truth;
    std::printf("clock set %lld ms off the signal\n", static_cast<long long>(error));
    EXPECT_LE(std::abs(error), 10);
}
