#include "StationSetting.h"

#include <QStringList>

namespace {

constexpr const char *kStationKey = "reception/station";

QString NameOf(TStationId station) {
    const std::string_view name = StationTable(station).Name;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace

std::unique_ptr<QSettings> SystemSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       "dcf77-monitor", "dcf77-monitor");
}

TSavedStation SavedStation(QSettings &settings) {
    TSavedStation saved;
    if (!settings.contains(kStationKey)) return saved;
    const QString name = settings.value(kStationKey).toString();
    if (const std::optional<TStationId> station = StationByName(name.toStdString())) {
        saved.Station = *station;
        return saved;
    }
    QStringList known;
    for (const TStationId station : kAllStations)
        known << NameOf(station);
    saved.Problem = QString("The station saved in %1 is \"%2\", not one of %3: DCF77 is shown.")
                        .arg(settings.fileName(), name, known.join(", "));
    return saved;
}

QString SaveStation(QSettings &settings, TStationId station) {
    settings.setValue(kStationKey, NameOf(station));
    settings.sync();
    if (settings.status() == QSettings::NoError) return {};
    return QString("The station could not be saved in %1: it is shown until the program ends.")
        .arg(settings.fileName());
}
