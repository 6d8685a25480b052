#include "PortList.h"

#include <QCollator>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>

namespace {

bool IsComPortDevice(const QString &path) {
    static const QRegularExpression comDevice(QStringLiteral("^/dev/ttyS([0-9]+)$"));
    const QRegularExpressionMatch match = comDevice.match(path);
    return match.hasMatch() && match.captured(1).toInt() < kComPortCount;
}

} // namespace

QStringList PortListItems(const QStringList &systemPorts, const QString &simulatedPort) {
    QStringList devices;
    for (const QString &path : systemPorts)
        if (!IsComPortDevice(path)) devices.append(path);
    devices.removeDuplicates();
    // Numeric order, so that ttyUSB10 follows ttyUSB9. Device paths are ASCII, so any locale
    // that has a numeric collation will do; the C locale has none.
    QCollator collator{QLocale(QLocale::English, QLocale::UnitedStates)};
    collator.setNumericMode(true);
    std::sort(devices.begin(), devices.end(), collator);

    QStringList items{QString::fromLatin1(kPortNotUsed)};
    for (int n = 1; n <= kComPortCount; ++n)
        items.append(QStringLiteral("COM%1").arg(n));
    items.append(devices);
    items.append(simulatedPort);
    return items;
}

QStringList SystemSerialPorts() {
    QStringList paths;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        paths.append(port.systemLocation());
    return paths;
}
