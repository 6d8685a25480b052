#pragma once

// The items of the port box: "Not used", the design's "COM1" to "COM10" at indexes 1 to 10, then
// every other serial device the system reports, by device path, and last the simulated receiver.

#include <QStringList>

constexpr const char *kPortNotUsed = "Not used";
constexpr int kComPortCount = 10;

// systemPorts: device paths as the system reports them, in any order, possibly with repeats.
// The plain /dev/ttyS0 to /dev/ttyS9 are left out: they are the devices behind COM1 to COM10.
QStringList PortListItems(const QStringList &systemPorts, const QString &simulatedPort);

// The device paths of the serial ports this machine has now.
QStringList SystemSerialPorts();
