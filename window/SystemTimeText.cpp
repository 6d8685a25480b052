#include "SystemTimeText.h"

#include <QLocale>

#include <cstdlib>

QString ZoneOffsetText(int offsetFromUtcSeconds) {
    if (offsetFromUtcSeconds == 0) return QStringLiteral("UTC:\u00B10");
    const int minutes = std::abs(offsetFromUtcSeconds) / 60;
    QString text = QStringLiteral("UTC:") + (offsetFromUtcSeconds > 0 ? u'+' : u'-') +
                   QString::number(minutes / 60);
    if (minutes % 60 != 0) text += QStringLiteral(":%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return text;
}

namespace {

// A zone field of an unquoted part of a format, as the pattern \s*\(?t+\)?\s* finds it at
// `from`: the length it covers, or 0 when there is none there. Written out rather than as a
// regular expression, which would load a regular expression library at start-up for this alone.
qsizetype ZoneFieldAt(const QString &part, qsizetype from) {
    qsizetype i = from;
    while (i < part.size() && part[i].isSpace())
        ++i;
    if (i < part.size() && part[i] == u'(') ++i;
    if (i >= part.size() || part[i] != u't') return 0;
    while (i < part.size() && part[i] == u't')
        ++i;
    if (i < part.size() && part[i] == u')') ++i;
    while (i < part.size() && part[i].isSpace())
        ++i;
    return i - from;
}

QString WithoutZoneFields(const QString &part) {
    QString kept;
    for (qsizetype i = 0; i < part.size();) {
        if (const qsizetype length = ZoneFieldAt(part, i)) {
            kept += u' ';
            i += length;
        } else {
            kept += part[i++];
        }
    }
    return kept;
}

} // namespace

// Qt's format letters: a run of 't' is the zone; text in single quotes is literal and stays.
// Brackets that held only the zone ("H:mm:ss (t)") go with it.
QString LongTimeFormatWithoutZone(const QLocale &locale) {
    const QStringList parts = locale.timeFormat(QLocale::LongFormat).split(u'\'');
    QStringList kept;
    for (qsizetype i = 0; i < parts.size(); ++i)
        kept.append(i % 2 == 0 ? WithoutZoneFields(parts[i]) : parts[i]);
    return kept.join(u'\'').trimmed();
}
