/*
 * Builds a small sysfs tree in a temporary folder and checks the latency hint for each port
 * against it, so no adapter is needed.
 */
#include "UsbLatencyTimer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(UsbLatencyTimer, AnAdapterThatPassesChangesLateIsToldOfOnlyAboveOneMillisecond) {
    QTemporaryDir sysfs;
    const QString devices = sysfs.filePath("bus/usb-serial/devices");
    const struct {
        const char *name;
        const char *content; // nullptr: no such setting
        const char *hint;
    } cases[] = {
        {"ttyUSB0", "16\n",
         "/dev/ttyUSB0: the USB adapter's latency timer is 16 ms, so line changes may come up to "
         "16 ms late; a udev rule sets it to 1 ms (see docs/receivers.md)"},
        {"ttyUSB1", "1\n", ""},
        {"ttyUSB2", "fast\n", ""},
        {"ttyS0", nullptr, ""}, // a built-in port has no such setting
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.content) {
            ASSERT_TRUE(QDir().mkpath(devices + "/" + c.name));
            // Closed at the end of this block, which flushes the buffered content to disk before
            // the hint is asked for.
            QFile setting(devices + "/" + c.name + "/latency_timer");
            ASSERT_TRUE(setting.open(QIODevice::WriteOnly));
            setting.write(c.content);
        }
        EXPECT_EQ(UsbLatencyHint(std::string("/dev/") + c.name, sysfs.path().toStdString()),
                  c.hint);
    }
    // Reads the file the first case left behind: the number comes back without its newline, while
    // the hint above is text made from it.
    EXPECT_EQ(UsbLatencyTimerMs("/dev/ttyUSB0", sysfs.path().toStdString()), 16);
}
