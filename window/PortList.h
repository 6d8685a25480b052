#pragma once

// The items of the port box: "Not used", the design's "COM1" to "COM10" at indexes 1 to 10, then
// every other serial device the system reports, by device path, then the lines of the GPIO chips
// the computer has ("gpiochip0:17 GPIO17"), and last the simulated receiver.

#include <QStringList>

constexpr const char *kPortNotUsed = "Not used";
constexpr int kComPortCount = 10;

// systemPorts: ports as the system reports them, in any order, possibly with repeats. Each port
// appears once: /dev/ttyS0 to /dev/ttyS9 and Windows' "COM1" to "COM10" (also as "\\.\COMn")
// are left out, being the design's COM1 to COM10, and "\\.\COMn" above them is listed as "COMn".
QStringList PortListItems(const QStringList &systemPorts, const QString &simulatedPort,
                          const QStringList &gpioLines = {});

// The device paths of the serial ports this machine has now.
QStringList SystemSerialPorts();
// The lines of the GPIO chips this machine has now, "gpiochip0:17 GPIO17" (the name where the
// chip gives one); empty without a chip.
QStringList SystemGpioLines();
