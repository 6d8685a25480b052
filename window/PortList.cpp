#include "PortList.h"

#include <QSerialPortInfo>

#include <algorithm>

// The list is built when the window is made: a collator or a regular expression here would load
// ICU's data or the regular expression library at start-up for a few device names.

namespace {

bool IsComPortDevice(const QString &path) {
    static const QString prefix = QStringLiteral("/dev/ttyS");
    if (!path.startsWith(prefix) || path.size() == prefix.size()) return false;
    const QStringView number = QStringView(path).mid(prefix.size());
    if (!std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    return number.toInt() < kComPortCount;
}

// The run of digits that starts at i.
QStringView DigitsAt(const QString &text, qsizetype i) {
    qsizetype end = i;
    while (end < text.size() && text[end].isDigit())
        ++end;
    return QStringView(text).mid(i, end - i);
}

// Numbers by their value, so that ttyUSB10 follows ttyUSB9; letters regardless of case.
bool NaturalLess(const QString &a, const QString &b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            QStringView x = DigitsAt(a, i), y = DigitsAt(b, j);
            i += x.size();
            j += y.size();
            while (x.size() > 1 && x.front() == u'0')
                x = x.mid(1);
            while (y.size() > 1 && y.front() == u'0')
                y = y.mid(1);
            if (x.size() != y.size()) return x.size() < y.size();
            if (const int order = x.compare(y); order != 0) return order < 0;
            continue;
        }
        const QChar x = a[i++].toLower(), y = b[j++].toLower();
        if (x != y) return x < y;
    }
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    return a < b;
}

} // namespace

QStringList PortListItems(const QStringList &systemPorts, const QString &simulatedPort) {
    QStringList devices;
    for (const QString &path : systemPorts)
        if (!IsComPortDevice(path)) devices.append(path);
    devices.removeDuplicates();
    std::sort(devices.begin(), devices.end(), NaturalLess);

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
