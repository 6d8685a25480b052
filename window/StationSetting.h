#pragma once

// The station the reception window follows, kept across runs in the program's settings under its
// command-line name ("wwvb").

#include "StationTable.h"

#include <QSettings>
#include <QString>

#include <memory>

// The program's own settings file (~/.config/dcf77-monitor/dcf77-monitor.conf on Linux).
std::unique_ptr<QSettings> SystemSettings();

struct TSavedStation {
    TStationId Station = TStationId::Dcf77;
    // Why the saved value was not taken, for the user; empty when it was, or none was saved.
    QString Problem;
};

TSavedStation SavedStation(QSettings &settings);
// Why it could not be saved, for the user; empty when it was.
QString SaveStation(QSettings &settings, TStationId station);
