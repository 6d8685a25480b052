#include "SystemTimeText.h"

#include <QLocale>
#include <QRegularExpression>

#include <cstdlib>

QString ZoneOffsetText(int offsetFromUtcSeconds) {
    if (offsetFromUtcSeconds == 0) return QStringLiteral("UTC:\u00B10");
    const int minutes = std::abs(offsetFromUtcSeconds) / 60;
    QString text = QStringLiteral("UTC:") + (offsetFromUtcSeconds > 0 ? u'+' : u'-') +
                   QString::number(minutes / 60);
    if (minutes % 60 != 0) text += QStringLiteral(":%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return text;
}

// Qt's format letters: a run of 't' is the zone; text in single quotes is literal and stays.
// Brackets that held only the zone ("H:mm:ss (t)") go with it.
QString LongTimeFormatWithoutZone(const QLocale &locale) {
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?t+\\)?\\s*"));
    const QStringList parts = locale.timeFormat(QLocale::LongFormat).split(u'\'');
    QStringList kept;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        if (i % 2 == 0) part.replace(zone, QStringLiteral(" "));
        kept.append(part);
    }
    return kept.join(u'\'').trimmed();
}
