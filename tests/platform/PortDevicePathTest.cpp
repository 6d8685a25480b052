/*
 * Checks a table of port names against the device paths they must map to.
 */
#include "PortDevicePath.h"

#include <gtest/gtest.h>

TEST(PortDevicePath, NamesMapToTheDevicesOfThisSystem) {
    struct Case {
        const char *port;
        const char *device;
    };
    // COM counts from 1 and ttyS from 0, so COM10 gives ttyS9; COM0, COM3x and bare COM merely
    // gain the /dev/ prefix.
    const Case cases[] = {
        {"COM1", "/dev/ttyS0"},           {"COM10", "/dev/ttyS9"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"/dev/ttyACM1", "/dev/ttyACM1"},
        {"ttyUSB1", "/dev/ttyUSB1"},      {"COM0", "/dev/COM0"},
        {"COM3x", "/dev/COM3x"},          {"COM", "/dev/COM"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DevicePathForPort(c.port), c.device) << c.port;
}
