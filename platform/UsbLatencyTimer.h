#pragma once

// The latency timer of a USB serial adapter kept by Linux's usb-serial drivers (FTDI's above
// all, 16 ms by default): the adapter gathers what it has to tell for up to that long before it
// sends a packet, and a change of a modem line waits with the rest. Above 1 ms, line changes may
// reach the program that much late. The program changes no device; it says so, once, and the
// user may lower it (a udev rule in docs/receivers.md). Free of Qt.

#include <optional>
#include <string>

// The latency timer in ms of the adapter behind this device path (/dev/ttyUSB0), read under
// sysfsRoot (the system's /sys; tests give a folder of their own); none where there is no such
// setting or it cannot be read.
std::optional<int> UsbLatencyTimerMs(const std::string &devicePath,
                                     const std::string &sysfsRoot = "/sys");

// What to tell the user about it: empty unless the setting is above 1 ms.
std::string UsbLatencyHint(const std::string &devicePath, const std::string &sysfsRoot = "/sys");
