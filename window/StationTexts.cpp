#include "StationTexts.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kNearMs = 15;

// "a, b and c".
QString ListedWithAnd(const QStringList &items) {
    if (items.size() < 2) return items.join(QString());
    return items.mid(0, items.size() - 1).join(", ") + " and " + items.back();
}

// "A0 B0 or A0 B1 (100 ms)".
QString LengthWithSymbols(const TExpectedPulse &pulse) {
    QStringList names;
    for (const std::string &name : pulse.Symbols)
        names << QString::fromStdString(name);
    return QString("%1 (%2 ms)").arg(names.join(" or ")).arg(pulse.LengthMs);
}

} // namespace

QString ExpectedPulsesLegend(const TStationPulses &pulses) {
    QStringList items;
    for (const TExpectedPulse &pulse : pulses.Lengths)
        items << LengthWithSymbols(pulse);
    return "where " + ListedWithAnd(items) + " belong";
}

std::uint32_t PulsesNear(const TPulseHistogram &histogram, int lengthMs) {
    const int from = TPulseHistogram::BinOf(lengthMs - kNearMs, histogram.BinMs);
    // The bin the reach ends in, whole, where it ends within one.
    const int to = std::min(TPulseHistogram::BinOf(lengthMs + kNearMs - 1e-9, histogram.BinMs) + 1,
                            kHistogramBins);
    std::uint32_t count = 0;
    for (int bin = from; bin < to; ++bin)
        count += histogram.Bins[static_cast<std::size_t>(bin)];
    return count;
}

QString PulseLengthsSummary(const TPulseHistogram &histogram, const TStationPulses &pulses) {
    QStringList near;
    std::uint32_t counted = 0;
    for (const TExpectedPulse &pulse : pulses.Lengths) {
        const std::uint32_t count = PulsesNear(histogram, pulse.LengthMs);
        counted += count;
        QStringList names;
        for (const std::string &name : pulse.Symbols)
            names << QString::fromStdString(name);
        near
            << QString("%1 near %2 ms (%3)").arg(count).arg(pulse.LengthMs).arg(names.join(" or "));
    }
    const std::uint32_t total = histogram.Total();
    return QString("%1 pulses in the last %2 minutes: %3, %4 elsewhere")
        .arg(total)
        .arg(kHistogramMinutes)
        .arg(near.join(", "))
        .arg(total >= counted ? total - counted : 0);
}

// By the calendar's arithmetic: formatting a QDateTime was most of the figures' own work, twice
// a second.
QString DateTimeText(std::int64_t unixS) {
    using namespace std::chrono;
    const sys_seconds at{seconds(unixS)};
    const sys_days day = floor<days>(at);
    const year_month_day date(day);
    const hh_mm_ss<seconds> time(at - day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()));
    return QString::fromLatin1(text);
}

QString CivilTimeText(std::int64_t utcS, bool summerTime, const TTimeScale &scale) {
    const int offsetMinutes =
        scale.StandardOffsetMinutes + (summerTime ? scale.SummerExtraMinutes : 0);
    const std::string_view zone = summerTime ? scale.SummerZone : scale.StandardZone;
    const QString zoneText = QString::fromLatin1(zone.data(), static_cast<qsizetype>(zone.size()));
    const QString time = DateTimeText(utcS + offsetMinutes * 60) + ' ' + zoneText;
    if (zoneText == "UTC" && offsetMinutes == 0) return time;
    QString offset = QString("UTC%1%2")
                         .arg(offsetMinutes < 0 ? "\u2212" : "+")
                         .arg(std::abs(offsetMinutes) / 60);
    if (offsetMinutes % 60 != 0)
        offset += QString(":%1").arg(std::abs(offsetMinutes) % 60, 2, 10, QChar('0'));
    return time + " (" + offset + ")";
}
