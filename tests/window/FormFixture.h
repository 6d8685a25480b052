#pragma once

// A main window on fake services: decoders get the fake serial component and poll timer of
// tests/fakes, the system's serial devices are whatever the test puts in SystemPorts (and its
// GPIO lines in GpioLines), the
// computer's date, time and zone are whatever it puts in Now, and the clock setter only records
// what the clock would be set to, and answers at once with ClockResult.

#include "FakeSerial.h"
#include "uDCF77Form.h"

#include <QDateTime>
#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <vector>

// One request to set the clock, as the clock helper would carry it out at once: the UTC instant
// the clock would be set to, and the fake tick at that moment.
struct TClockSetting {
    std::int64_t UnixMs;
    std::uint32_t Tick;
};

struct TFormFixture {
    using TNewSerial = decltype(TDcf77Platform::NewSerial);

    // newSerial: where the decoders' serial components come from instead of the fake; the poll
    // timer and the tick count stay the fake's.
    explicit TFormFixture(QStringList systemPorts = {},
                          QLocale locale = QLocale(QLocale::English, QLocale::UnitedKingdom),
                          TNewSerial newSerial = {});
    TFormFixture(const TFormFixture &) = delete;
    TFormFixture &operator=(const TFormFixture &) = delete;

    // Shows the window and waits until it is the active one, as after the program's start.
    void ShowActive();
    // Picks an item of the port box as the user does: opens the list, moves to it, presses Enter.
    void ChoosePort(const QString &item);
    QStringList PortItems() const;
    // Clicks "System auto update".
    void ClickUpdateSystem();

    // Closes the window and makes it anew on the same services, as the program's next run.
    void MakeWindowAgain();

    template <class T = QWidget> T *Control(const char *name) const {
        return Form->findChild<T *>(QString::fromLatin1(name));
    }

    TFakePlatform Fake;
    QStringList SystemPorts;
    QStringList GpioLines; // the GPIO lines the system lists, "gpiochip0:17 GPIO17"
    // 14:35:20 CEST on Tuesday 3 July 2018, unless a test moves it.
    QDateTime Now;
    std::vector<TClockSetting> ClockRequests;
    TClockSetResult ClockResult{true, {}, {}};
    // The window's settings: a file of the test's own, never the user's. A test that writes it
    // before making another window sees what a second run of the program reads.
    QTemporaryDir SettingsDir;
    QString SettingsFile() const { return SettingsDir.filePath("dcf77-monitor.conf"); }
    TMainFormServices Services;
    std::unique_ptr<TMainForm> Form;
    // When set, the window's requests go here instead of being recorded. It goes before the
    // window does, so an answer still on its way never reaches a window that is gone.
    TClockSetter ClockSetter;
    // Where the port hint reads the devices' settings instead of the system's /sys.
    std::string SysfsRoot = "/nonexistent";
};
