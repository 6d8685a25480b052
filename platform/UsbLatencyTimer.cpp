#include "UsbLatencyTimer.h"

#include <fstream>

std::optional<int> UsbLatencyTimerMs(const std::string &devicePath, const std::string &sysfsRoot) {
    const std::string::size_type slash = devicePath.rfind('/');
    const std::string name = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
    if (name.empty()) return std::nullopt;
    std::ifstream setting(sysfsRoot + "/bus/usb-serial/devices/" + name + "/latency_timer");
    int ms = 0;
    if (!(setting >> ms) || ms < 0) return std::nullopt;
    return ms;
}

std::string UsbLatencyHint(const std::string &devicePath, const std::string &sysfsRoot) {
    const std::optional<int> ms = UsbLatencyTimerMs(devicePath, sysfsRoot);
    if (!ms || *ms <= 1) return {};
    return devicePath + ": the USB adapter's latency timer is " + std::to_string(*ms) +
           " ms, so line changes may come up to " + std::to_string(*ms) +
           " ms late; a udev rule sets it to 1 ms (see docs/receivers.md)";
}
