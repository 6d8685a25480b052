#pragma once

// The device under which a port name is opened. On Windows "COM1" to "COM10" name the ports
// themselves; on Linux "COMn" is the n-th built-in port /dev/ttyS(n-1), a name that starts with
// "/" is the device itself (/dev/ttyUSB0, /dev/ttyACM0, ...), and any other name is looked up
// in /dev as the serial port library does.

#include <string>

std::string DevicePathForPort(const std::string &port);
