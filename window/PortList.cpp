#include "PortList.h"

#include "GpioLine.h"

#include <QSerialPortInfo>

#include <algorithm>

// The list is built when the window is made: a collator or a regular expression here would load
// ICU's data or the regular expression library at start-up for a few device names.

namespace {

// The number after `prefix` when the rest of `name` is only digits; -1 otherwise.
int NumberAfter(const QString &name, QStringView prefix) {
    if (!name.startsWith(prefix) || name.size() == prefix.size()) return -1;
    const QStringView digits = QStringView(name).mid(prefix.size());
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return -1;
    return digits.toInt();
}

// The item under which a port the system reports is listed; empty for the ports behind the
// design's COM1 to COM10. Linux reports those as /dev/ttyS0 to /dev/ttyS9. Windows reports a
// port by its name ("COM3") or by its device path ("\\.\COM3"): either is the port "COMn", which
// opens as that device.
QString ListedName(const QString &reported) {
    if (const int n = NumberAfter(reported, u"/dev/ttyS"); n >= 0)
        return n < kComPortCount ? QString() : reported;
    int n = NumberAfter(reported, u"COM");
    if (n < 0) n = NumberAfter(reported, u"\\\\.\\COM");
    if (n >= 0) return n >= 1 && n <= kComPortCount ? QString() : QStringLiteral("COM%1").arg(n);
    return reported;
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

QStringList PortListItems(const QStringList &systemPorts, const QString &simulatedPort,
                          const QStringList &gpioLines) {
    QStringList devices;
    for (const QString &reported : systemPorts)
        if (const QString name = ListedName(reported); !name.isEmpty()) devices.append(name);
    devices.removeDuplicates();
    std::sort(devices.begin(), devices.end(), NaturalLess);

    QStringList items{QString::fromLatin1(kPortNotUsed)};
    for (int n = 1; n <= kComPortCount; ++n)
        items.append(QStringLiteral("COM%1").arg(n));
    items.append(devices);
    items.append(gpioLines);
    items.append(simulatedPort);
    return items;
}

QStringList SystemSerialPorts() {
    QStringList paths;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        paths.append(port.systemLocation());
    return paths;
}

QStringList SystemGpioLines() {
    QStringList lines;
    for (const TGpioLineEntry &line : ListGpioLines())
        lines.append(QString::fromStdString(line.Address) +
                     (line.Name.empty() ? QString() : " " + QString::fromStdString(line.Name)));
    return lines;
}
