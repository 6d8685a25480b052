#include "PortDevicePath.h"

#include <charconv>
#include <string_view>

namespace {

// The n of "COMn", or 0 when the name is not of that form.
int ComPortNumber(std::string_view port) {
    constexpr std::string_view prefix = "COM";
    if (!port.starts_with(prefix) || port.size() == prefix.size()) return 0;
    const std::string_view digits = port.substr(prefix.size());
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size()) return 0;
    return number;
}

} // namespace

std::string DevicePathForPort(const std::string &port) {
#ifdef _WIN32
    // The prefix lets ports above COM9 open as well; the status texts show it.
    if (ComPortNumber(port) > 0) return "\\\\.\\" + port;
    return port;
#else
    if (const int number = ComPortNumber(port); number > 0)
        return "/dev/ttyS" + std::to_string(number - 1);
    if (port.starts_with('/')) return port;
    return "/dev/" + port;
#endif
}
